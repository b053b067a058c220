import { describe, expect, it } from "vitest";
import { availableFromWindow, fittedScale } from "./fit";

describe("fittedScale", () => {
  it.each([
    [800, 600, 40, 40, 40, 15],
    [800, 600, 40, 40, 10, 10],
    [800, 30, 40, 40, 40, 1],
    [0, 0, 256, 256, 40, 1],
    [1000, 1000, 256, 4, 40, 3],
  ])("column %sx%s, grid %sx%s, zoom %s gives %s", (availW, availH, gridW, gridH, scale, expected) => {
    expect(fittedScale({ availW, availH, gridW, gridH, scale })).toBe(expected);
  });

  it.each([
    [true, 792],
    [false, 822],
  ])("without the column, a 1500 by 950 window (desktop %s) gives availH %s and zoom 19", (desktop, availH) => {
    const avail = availableFromWindow(1500, 950, desktop);
    expect(avail).toEqual({ availW: 780, availH });
    expect(fittedScale({ ...avail, gridW: 40, gridH: 40, scale: 40 })).toBe(19);
  });
});
