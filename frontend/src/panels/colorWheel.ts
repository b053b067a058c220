// Hue-and-saturation wheel maths: the colour of each point of the disc, shared by the
// painting of the wheel and its click handler.

export interface Rgb {
  r: number;
  g: number;
  b: number;
}

/** Rounds a 0..1 channel to 0..255, halves upward. */
const byte = (v: number) => Math.floor(v * 255 + 0.5);

/** HSV (each 0..1) to integer RGB. A hue of 1 wraps to 0; a negative or non-numeric hue gives black. */
export function hsvToRgb(h: number, s: number, v: number): Rgb {
  const i = Math.floor(h * 6);
  const f = h * 6 - i;
  const p = v * (1 - s);
  const q = v * (1 - f * s);
  const t = v * (1 - (1 - f) * s);
  let rgb: [number, number, number];
  switch (i % 6) {
    case 0: rgb = [v, t, p]; break;
    case 1: rgb = [q, v, p]; break;
    case 2: rgb = [p, v, t]; break;
    case 3: rgb = [p, q, v]; break;
    case 4: rgb = [t, p, v]; break;
    case 5: rgb = [v, p, q]; break;
    default: rgb = [0, 0, 0];
  }
  return { r: byte(rgb[0]), g: byte(rgb[1]), b: byte(rgb[2]) };
}

/** Hue and saturation of an offset from the centre, or null outside a disc of the given radius. */
export function wheelHueSat(dx: number, dy: number, radius: number): { hue: number; sat: number } | null {
  const d = Math.sqrt(dx * dx + dy * dy);
  if (d > radius) return null;
  // Red to the right; with rows counted downwards the hue grows clockwise.
  const hue = (Math.atan2(dy, dx) / (2 * Math.PI) + 1) % 1;
  return { hue, sat: d / radius };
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
    for (let x = 0; x < w; x++) {
      const hs = wheelHueSat(x - cx, y - cy, radius);
      if (!hs) continue;
      const { r, g, b } = hsvToRgb(hs.hue, hs.sat, 1);
      const i = (y * w + x) * 4;
      data[i] = r;
      data[i + 1] = g;
      data[i + 2] = b;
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
