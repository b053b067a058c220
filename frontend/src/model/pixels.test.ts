import { describe, expect, it } from "vitest";
import { allFinite, clampValue, clonePixels, hexToRgba, makeEmpty, makeId, rgbToHex, toInt } from "./pixels";

describe("hexToRgba", () => {
  it.each([
    ["#ff66cc", undefined, { r: 255, g: 102, b: 204, a: 1 }],
    ["ff66cc", undefined, { r: 255, g: 102, b: 204, a: 1 }],
    ["#f6c", undefined, { r: 255, g: 102, b: 204, a: 1 }],
    ["#ABC", undefined, { r: 170, g: 187, b: 204, a: 1 }],
    ["", 0.3, { r: 255, g: 0, b: 255, a: 0.3 }],
    [undefined, 0.5, { r: 255, g: 0, b: 255, a: 0.5 }],
    ["#1234", 1, { r: 0, g: 18, b: 52, a: 1 }],
    ["#12", 1, { r: 0, g: 0, b: 18, a: 1 }],
    ["#ff66cc80", 0.2, { r: 255, g: 102, b: 204, a: 0.2 }],
    ["#zzz", 1, { r: 0, g: 0, b: 0, a: 1 }],
    ["#12zz34", 1, { r: 0, g: 0, b: 18, a: 1 }],
    ["#000000", 7, { r: 0, g: 0, b: 0, a: 7 }],
    ["a#bcdef0", 1, { r: 171, g: 205, b: 239, a: 1 }], // only the first "#" goes, wherever it stands
  ])("%s with alpha %s", (hex, alpha, expected) => {
    expect(hexToRgba(hex, alpha)).toEqual(expected);
  });

  it("gives back every colour that rgbToHex wrote", () => {
    for (const [r, g, b, a] of [[0, 0, 0, 1], [255, 255, 255, 0.5], [1, 128, 254, 0], [16, 15, 200, 0.01]]) {
      expect(hexToRgba(rgbToHex({ r, g, b }), a)).toEqual({ r, g, b, a });
    }
  });
});

describe("rgbToHex", () => {
  it.each([
    [{ r: 255, g: 102, b: 204.9 }, "#ff66cc"],
    [{ r: 300, g: -4, b: 7 }, "#ff0007"],
    [{ r: 0, g: 0, b: 0 }, "#000000"],
    [{ r: "12", g: NaN, b: 15 }, "#00000f"],
  ])("%o gives %s", (color, hex) => {
    expect(rgbToHex(color)).toBe(hex);
  });
});

describe("small value helpers", () => {
  it.each([
    [5, 0, 3, 3],
    [-1, 0, 3, 0],
    [2, 4, 1, 4],
  ])("clampValue(%s, %s, %s) is %s", (v, lo, hi, expected) => {
    expect(clampValue(v, lo, hi)).toBe(expected);
  });

  it.each([
    ["12.5", 13],
    [-2.5, -2],
    [2.5, 3],
    ["", 0],
    [" 7 ", 7],
    [null, 0],
    [true, 1],
    ["abc", null],
    [undefined, null],
    [Infinity, null],
    [-0.2, 0],
  ])("toInt(%o) is %o", (value, expected) => {
    expect(toInt(value)).toBe(expected);
  });

  it.each([
    [[], true],
    [[1, "2"], false],
    [[1, NaN], false],
    [[1, 2.5, -3], true],
    [[Infinity], false],
  ])("allFinite(...%o) is %s", (args, expected) => {
    expect(allFinite(...args)).toBe(expected);
  });

  it("makeId gives up to seven base-36 characters", () => {
    for (let i = 0; i < 50; i++) expect(makeId()).toMatch(/^[0-9a-z]{1,7}$/);
  });
});

describe("makeEmpty", () => {
  it.each([
    ["x", 3, 3, 16],
    [2.6, 1.2, 1, 3],
    [5, 0, 0, 0],
    [0, 2, 2, 0],
    [40, 40, 40, 40],
  ])("makeEmpty(%o, %o) has %s rows of %s nulls", (w, h, rows, cells) => {
    const grid = makeEmpty(w, h);
    expect(grid).toHaveLength(rows);
    for (const row of grid) expect(row).toEqual(new Array(cells).fill(null));
    if (rows > 1) expect(grid[0]).not.toBe(grid[1]);
  });
});

describe("clonePixels", () => {
  it("copies rows and records, so writing the copy leaves the source alone", () => {
    const source = makeEmpty(3, 2);
    source[1][2] = { r: 1, g: 2, b: 3, a: 0.5 };
    const copy = clonePixels(source);
    expect(copy).toEqual(source);
    copy[1][2]!.r = 99;
    copy[0][0] = { r: 9, g: 9, b: 9, a: 1 };
    expect(source[1][2]).toEqual({ r: 1, g: 2, b: 3, a: 0.5 });
    expect(source[0][0]).toBeNull();
  });
});
