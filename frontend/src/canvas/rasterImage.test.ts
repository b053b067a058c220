import { describe, expect, it } from "vitest";
import { gridToRgba } from "./rasterImage";

describe("gridToRgba", () => {
  const grid = [
    [{ r: 10, g: 20, b: 30, a: 0.5 }, null],
    [{ r: 300, g: -5, b: 2.5, a: 1 }, { r: 1, g: 2, b: 3, a: 0 }],
  ];
  it("writes straight colour with alpha rounded from a × 255", () => {
    expect([...gridToRgba(grid, 2, 2)]).toEqual([10, 20, 30, 128, 0, 0, 0, 0, 255, 0, 2, 255, 1, 2, 3, 0]);
  });
  it("makes empty cells opaque black when asked", () => {
    expect([...gridToRgba(grid, 2, 2, true)].slice(4, 8)).toEqual([0, 0, 0, 255]);
  });
  it("treats missing rows and cells as empty", () => {
    expect([...gridToRgba([[{ r: 1, g: 1, b: 1, a: 1 }]], 2, 2)]).toEqual([1, 1, 1, 255, ...new Array(12).fill(0)]);
  });
});
