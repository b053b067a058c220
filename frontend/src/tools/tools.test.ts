import { describe, expect, it } from "vitest";
import { lineCells } from "./raster";
import { circleRadius, curvePreview, curveRelease, tools, type Point } from "./tools";

describe("tool list", () => {
  it("lists the eight tools in button order", () => {
    expect(tools.map((t) => t.id)).toEqual(["stamp", "pencil", "eraser", "line", "rect", "circle", "curve", "accent"]);
  });
});

describe("circle radius", () => {
  it.each([
    [{ x: 11, y: 11 }, 1],
    [{ x: 12, y: 11 }, 2],
    [{ x: 12, y: 12 }, 3],
    [{ x: 13, y: 14 }, 5],
    [{ x: 10, y: 10 }, 0],
  ])("from (10, 10) to %o is %s", (to, r) => {
    expect(circleRadius({ x: 10, y: 10 }, to)).toBe(r);
  });
});

describe("three-click curve", () => {
  const p = (x: number, y: number): Point => ({ x, y });

  it("stores the start, then the control point, then paints and forgets both", () => {
    let stored: Point[] = [];
    const steps = [p(0, 0), p(2, 4), p(4, 0)].map((at) => {
      const next = curveRelease(stored, at);
      stored = next.stored;
      return next;
    });
    expect(steps.map((s) => s.stored)).toEqual([[p(0, 0)], [p(0, 0), p(2, 4)], []]);
    expect(steps.map((s) => s.paint)).toEqual([null, null, [[0, 0], [0, 1], [1, 1], [1, 2], [2, 2], [3, 2], [3, 1], [4, 1], [4, 0]]]);
  });

  it.each([
    [[], null],
    [[p(0, 0)], lineCells(0, 0, 4, 0)],
    [[p(0, 0), p(2, 4)], [[0, 0], [0, 1], [1, 1], [1, 2], [2, 2], [3, 2], [3, 1], [4, 1], [4, 0]]],
  ])("with stored points %o previews %o towards (4, 0)", (stored, expected) => {
    expect(curvePreview(stored as Point[], p(4, 0))).toEqual(expected);
  });
});
