// Hue-and-saturation wheel maths: the colour of each point of the disc, shared by the
// painting of the wheel and its click handler.

export interface Rgb {
  r: number;
  g: number;
  b: number;
}

/** Rounds a 0..1 channel to 0..255, halves upward. */
const byte = (v: number) => Math.floor(v * 255 + 0.5);

/**
 * Writes HSV (each 0..1) as integer RGB into `out` at `at`, `at + 1`, `at + 2`. A hue of 1
 * wraps to 0; a negative or non-numeric hue gives black. Allocates nothing, as the wheel
 * calls it for every pixel while the page starts.
 */
function writeHsv(h: number, s: number, v: number, out: Uint8ClampedArray | number[], at: number): void {
  const i = Math.floor(h * 6);
  const f = h * 6 - i;
  const p = v * (1 - s);
  const q = v * (1 - f * s);
  const t = v * (1 - (1 - f) * s);
  let r = 0;
  let g = 0;
  let b = 0;
  switch (i % 6) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    case 5: r = v; g = p; b = q; break;
  }
  out[at] = byte(r);
  out[at + 1] = byte(g);
  out[at + 2] = byte(b);
}

/** HSV (each 0..1) to integer RGB. A hue of 1 wraps to 0; a negative or non-numeric hue gives black. */
export function hsvToRgb(h: number, s: number, v: number): Rgb {
  const rgb = [0, 0, 0];
  writeHsv(h, s, v, rgb, 0);
  return { r: rgb[0], g: rgb[1], b: rgb[2] };
}

/** The hue (0..1, red to the right, growing clockwise as rows count downwards) of an offset from the centre. */
const hueOf = (dx: number, dy: number) => (Math.atan2(dy, dx) / (2 * Math.PI) + 1) % 1;

/** Hue and saturation of an offset from the centre, or null outside a disc of the given radius. */
export function wheelHueSat(dx: number, dy: number, radius: number): { hue: number; sat: number } | null {
  const d = Math.sqrt(dx * dx + dy * dy);
  if (d > radius) return null;
  return { hue: hueOf(dx, dy), sat: d / radius };
}

/**
 * Fills an RGBA buffer of w x h with the disc: full value, hue by angle, saturation by distance.
 * Pixels are taken at their top-left corner; outside the disc they stay transparent.
 */
export function paintWheel(data: Uint8ClampedArray, w: number, h: number): void {
  const cx = w / 2;
  const cy = h / 2;
  const radius = Math.min(w, h) / 2 - 1;
  data.fill(0);
  for (let y = 0; y < h; y++) {
    const dy = y - cy;
    for (let x = 0; x < w; x++) {
      const dx = x - cx;
      const d = Math.sqrt(dx * dx + dy * dy);
      if (d > radius) continue;
      const i = (y * w + x) * 4;
      writeHsv(hueOf(dx, dy), d / radius, 1, data, i);
      data[i + 3] = 255;
    }
  }
}

const hex2 = (n: number) => n.toString(16).padStart(2, "0");

/**
 * The colour text that a click at (x, y) inside a wheel canvas of w x h picks,
 * or null when the click lies outside the disc.
 */
export function wheelColorAt(x: number, y: number, w: number, h: number): string | null {
  const hs = wheelHueSat(x - w / 2, y - h / 2, w / 2 - 1);
  if (!hs) return null;
  const { r, g, b } = hsvToRgb(hs.hue, hs.sat, 1);
  return "#" + hex2(r) + hex2(g) + hex2(b);
}
