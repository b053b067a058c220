import { describe, expect, it } from "vitest";
import { cellAt } from "./cellFromEvent";

describe("cellAt on a 400 by 400 canvas of 40 by 40 cells", () => {
  const canvas = { width: 400, height: 400, gridW: 40, gridH: 40, displayScale: 10 };
  it.each([
    [0, 0, { x: 0, y: 0 }],
    [9.99, 10, { x: 0, y: 1 }],
    [399.5, 399.5, { x: 39, y: 39 }],
    [-5, 450, { x: 0, y: 39 }],
  ])("(%s, %s) is %o", (x, y, cell) => {
    expect(cellAt({ ...canvas, x, y })).toEqual(cell);
  });

  it("uses the computed size when the canvas is not laid out, and (0, 0) without a grid", () => {
    expect(cellAt({ x: 25, y: 5, width: 0, height: 0, gridW: 4, gridH: 4, displayScale: 10 })).toEqual({ x: 2, y: 0 });
    expect(cellAt({ x: 25, y: 5, width: 100, height: 100, gridW: 0, gridH: 4, displayScale: 10 })).toEqual({ x: 0, y: 0 });
  });
});
