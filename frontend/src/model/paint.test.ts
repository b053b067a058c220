import { describe, expect, it } from "vitest";
import { makeEmpty } from "./pixels";
import { writeCells } from "./paint";

const blue = { r: 0, g: 0, b: 255, a: 0.5 };

describe("writeCells", () => {
  it("writes only well-formed cells inside the grid", () => {
    const grid = makeEmpty(4, 3);
    const next = writeCells(grid, [[-1, 0], [0, 0], [4, 0], [5], "x", [1, NaN], [0, 3]], blue, 4, 3);
    expect(next[0]).toEqual([blue, null, null, null]);
    expect(next.slice(1).flat().every((c) => c === null)).toBe(true);
  });

  it("leaves the source grid alone and shares the rows it did not write", () => {
    const grid = makeEmpty(4, 3);
    const next = writeCells(grid, [[2, 1]], blue, 4, 3);
    expect(grid[1][2]).toBeNull();
    expect(next).not.toBe(grid);
    expect(next[0]).toBe(grid[0]);
    expect(next[1]).not.toBe(grid[1]);
    expect(next[2]).toBe(grid[2]);
  });

  it("gives every cell its own record", () => {
    const next = writeCells(makeEmpty(4, 1), [[0, 0], [1, 0]], blue, 4, 1);
    expect(next[0][0]).not.toBe(next[0][1]);
    expect(next[0][0]).not.toBe(blue);
  });

  it("erases with null, and erasing an empty cell leaves it empty", () => {
    const painted = writeCells(makeEmpty(2, 2), [[0, 0]], blue, 2, 2);
    const erased = writeCells(painted, [[0, 0], [1, 1]], null, 2, 2);
    expect(erased.flat()).toEqual([null, null, null, null]);
  });

  it("replaces a cell without blending", () => {
    const opaque = writeCells(makeEmpty(1, 1), [[0, 0]], { r: 1, g: 2, b: 3, a: 1 }, 1, 1);
    expect(writeCells(opaque, [[0, 0]], blue, 1, 1)[0][0]).toEqual(blue);
  });

  it.each([[[]], [null], ["cells"], [[[9, 9]]]])("returns the same grid when nothing is written (%o)", (cells) => {
    const grid = makeEmpty(2, 2);
    expect(writeCells(grid, cells, blue, 2, 2)).toBe(grid);
  });
});
