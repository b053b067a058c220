import { describe, expect, it } from "vitest";
import { hsvToRgb, paintWheel, wheelColorAt } from "./colorWheel";

describe("hsvToRgb", () => {
  it.each([
    // hue, saturation, value -> r, g, b
    [0, 1, 1, 255, 0, 0],
    [1, 1, 1, 255, 0, 0], // a full turn is red again
    [1 / 6, 1, 1, 255, 255, 0],
    [2 / 6, 1, 1, 0, 255, 0],
    [3 / 6, 1, 1, 0, 255, 255],
    [4 / 6, 1, 1, 0, 0, 255],
    [5 / 6, 1, 1, 255, 0, 255],
    [0.25, 1, 1, 128, 255, 0], // 127.5 rounds up
    [0, 0.5, 1, 255, 128, 128],
    [0.7, 0, 1, 255, 255, 255], // no saturation: white whatever the hue
    [0.3, 0.8, 0, 0, 0, 0], // no value: black
    [0.5, 0.5, 0.5, 64, 128, 128],
    [-0.1, 1, 1, 0, 0, 0], // outside any sector
    [Number.NaN, 1, 1, 0, 0, 0],
  ])("hsv(%f, %f, %f) is rgb(%i, %i, %i)", (h, s, v, r, g, b) => {
    expect(hsvToRgb(h, s, v)).toEqual({ r, g, b });
  });
});

describe("wheel click", () => {
  it.each([
    // offset from the centre of a 160 x 160 wheel -> colour
    [0, 0, "#ffffff"],
    [79, 0, "#ff0000"],
    [0, 79, "#80ff00"],
    [-79, 0, "#00ffff"],
    [0, -79, "#8000ff"],
    [39.5, 0, "#ff8080"],
    [56, 56, null], // about 79.2 away: just outside the disc
    [-80, -80, null], // a corner
    [80, 0, null], // on the border
  ])("at centre%+d,%+d picks %s", (dx, dy, colour) => {
    expect(wheelColorAt(80 + dx, 80 + dy, 160, 160)).toBe(colour);
  });
});

describe("wheel painting", () => {
  const w = 160;
  const data = new Uint8ClampedArray(w * w * 4).fill(7);
  paintWheel(data, w, w);
  const at = (x: number, y: number) => [...data.subarray((y * w + x) * 4, (y * w + x) * 4 + 4)];

  it.each([
    [80, 80, [255, 255, 255, 255]], // centre
    [159, 70, [0, 0, 0, 0]], // just beyond the rim
    [0, 0, [0, 0, 0, 0]], // corner
    [80 + 79, 80, [255, 0, 0, 255]], // rim, right: red
    [80 - 79, 80, [0, 255, 255, 255]], // rim, left: cyan
    [80, 80 + 79, [128, 255, 0, 255]], // rim, below: yellow-green
    [80, 80 - 79, [128, 0, 255, 255]], // rim, above: violet
  ])("pixel %i,%i is %j", (x, y, rgba) => {
    expect(at(x, y)).toEqual(rgba);
  });

  it("paints at every pixel the colour a click there picks, and nothing outside the disc", () => {
    const painted: (string | null)[] = [];
    const picked: (string | null)[] = [];
    for (let y = 0; y < w; y++) {
      for (let x = 0; x < w; x++) {
        const [r, g, b, a] = at(x, y);
        painted.push(a === 0 ? null : "#" + [r, g, b].map((n) => n.toString(16).padStart(2, "0")).join(""));
        picked.push(wheelColorAt(x, y, w, w));
      }
    }
    expect(painted).toEqual(picked);
  });
});
