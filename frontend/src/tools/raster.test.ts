import { describe, expect, it } from "vitest";
import type { Cell } from "../model/pixels";
import { cellsOfRuns, circleCells, circleRuns, curveCells, lineCells, rectFillCells, rectFillRuns, rectOutlineCells, runsOfCells } from "./raster";

describe("lineCells", () => {
  it.each([
    [[0, 0, 5, 2], [[0, 0], [1, 0], [2, 1], [3, 1], [4, 2], [5, 2]]],
    [[0, 0, 2, 5], [[0, 0], [0, 1], [1, 2], [1, 3], [2, 4], [2, 5]]],
    [[0, 0, 4, 1], [[0, 0], [1, 0], [2, 1], [3, 1], [4, 1]]],
    [[4, 1, 0, 0], [[4, 1], [3, 1], [2, 0], [1, 0], [0, 0]]],
    [[0, 0, 2, 1], [[0, 0], [1, 1], [2, 1]]],
    [[2, 1, 0, 0], [[2, 1], [1, 0], [0, 0]]],
    [[3, 3, 3, 3], [[3, 3]]],
    [[0, 0, -3, 0], [[0, 0], [-1, 0], [-2, 0], [-3, 0]]],
    [[1.5, 0, 3, 0], [[2, 0], [3, 0]]],
    [[-1.5, 0, 0, 0], [[-1, 0], [0, 0]]],
    [[0, 0, -2, -2], [[0, 0], [-1, -1], [-2, -2]]],
    [[0, 0, 1, 4], [[0, 0], [0, 1], [1, 2], [1, 3], [1, 4]]],
    [["2", 0, 0, 0], [[2, 0], [1, 0], [0, 0]]],
  ])("lineCells(%o)", (args, expected) => {
    expect(lineCells(...(args as [number, number, number, number]))).toEqual(expected);
  });

  it("holds the longer axis plus one cells, each a king's move from the last", () => {
    const cells = lineCells(-7, 3, 12, -20);
    expect(cells).toHaveLength(24);
    for (let i = 1; i < cells.length; i++) {
      expect(Math.abs(cells[i][0] - cells[i - 1][0])).toBeLessThanOrEqual(1);
      expect(Math.abs(cells[i][1] - cells[i - 1][1])).toBeLessThanOrEqual(1);
    }
    expect(cells.at(-1)).toEqual([12, -20]);
  });
});

describe("circleCells", () => {
  it.each([
    [[10, 10, 0], [[10, 10]]],
    [[10, 10, -1], []],
    [[10, 10, 1], [[11, 10], [10, 11], [9, 10], [10, 9]]],
    [[10, 10, 2], [[12, 10], [10, 12], [8, 10], [10, 8], [11, 11], [9, 11], [9, 9], [11, 9]]],
    [
      [10, 10, 3],
      [[13, 10], [10, 13], [7, 10], [10, 7], [12, 11], [11, 12], [9, 12], [8, 11], [8, 9], [9, 8], [11, 8], [12, 9]],
    ],
    [
      [10, 10, 4],
      [
        [14, 10], [10, 14], [6, 10], [10, 6], [13, 11], [11, 13], [9, 13], [7, 11],
        [7, 9], [9, 7], [11, 7], [13, 9], [12, 12], [8, 12], [8, 8], [12, 8],
      ],
    ],
  ])("circleCells(%o)", (args, expected) => {
    expect(circleCells(...(args as [number, number, number]))).toEqual(expected);
  });

  it("lists each cell once for larger radii", () => {
    for (const r of [5, 9, 30]) {
      const cells = circleCells(0, 0, r);
      expect(new Set(cells.map(String)).size).toBe(cells.length);
    }
  });
});

describe("rectangles", () => {
  it.each([
    [[0, 0, 2, 1], [[0, 0], [0, 1], [1, 0], [1, 1], [2, 0], [2, 1], [0, 0], [2, 0], [0, 1], [2, 1]]],
    [[3, 5, 3, 5], [[3, 5], [3, 5], [3, 5], [3, 5]]],
    [[2, 1, 0, 0], [[0, 0], [0, 1], [1, 0], [1, 1], [2, 0], [2, 1], [0, 0], [2, 0], [0, 1], [2, 1]]],
  ])("rectOutlineCells(%o)", (args, expected) => {
    expect(rectOutlineCells(...(args as [number, number, number, number]))).toEqual(expected);
  });

  it.each([
    [[2, 1, 0, 0], [[0, 0], [1, 0], [2, 0], [0, 1], [1, 1], [2, 1]]],
    [[0, 0, 2, 1], [[0, 0], [1, 0], [2, 0], [0, 1], [1, 1], [2, 1]]],
    [[4, 4, 4, 4], [[4, 4]]],
  ])("rectFillCells(%o)", (args, expected) => {
    expect(rectFillCells(...(args as [number, number, number, number]))).toEqual(expected);
  });

  it("fills a whole 256 by 256 grid in row-major order", () => {
    const cells = rectFillCells(255, 255, 0, 0);
    expect(cells).toHaveLength(65536);
    expect(cells[256]).toEqual([0, 1]);
  });
});

describe("runs", () => {
  /** Runs as [row, first column, last column] triples, for reading. */
  const triples = (runs: Float64Array) => Array.from({ length: runs.length / 3 }, (_, k) => [...runs.subarray(3 * k, 3 * k + 3)]);
  /** How often each cell is covered, whatever the order. */
  const coverage = (cells: Cell[]) => cells.map(String).sort();

  it.each([
    ["a line to the right", lineCells(0, 0, 5, 2), [[0, 0, 1], [1, 2, 3], [2, 4, 5]]],
    ["a line to the left", lineCells(4, 1, 0, 0), [[1, 3, 4], [0, 0, 2]]],
    ["a steep line", lineCells(0, 0, 1, 2), [[0, 0, 0], [1, 1, 1], [2, 1, 1]]],
    ["an outline, corners twice", rectOutlineCells(0, 0, 2, 1), [[0, 0, 0], [1, 0, 0], [0, 1, 1], [1, 1, 1], [0, 2, 2], [1, 2, 2], [0, 0, 0], [0, 2, 2], [1, 0, 0], [1, 2, 2]]],
    ["one cell twice", [[3, 3], [3, 3]] as Cell[], [[3, 3, 3], [3, 3, 3]]],
    ["cells off the grid", [[-2, -1], [-1, -1], [0, -1]] as Cell[], [[-1, -2, 0]]],
    ["no cells", [] as Cell[], []],
  ])("%s: neighbours on a row join, every cell keeps its count", (_, cells, expected) => {
    const runs = runsOfCells(cells);
    expect(triples(runs)).toEqual(expected);
    expect(coverage(cellsOfRuns(runs))).toEqual(coverage(cells));
  });

  it.each([0, 1, 2, 3, 7, 30, 127])("circleRuns covers each cell of a circle of radius %i once, one or two runs a row", (r) => {
    const runs = circleRuns(5, -3, r);
    expect(coverage(cellsOfRuns(runs))).toEqual(coverage(circleCells(5, -3, r)));
    const rows = triples(runs).map(([y]) => y);
    expect(new Set(rows).size).toBe(2 * r + 1);
    expect(rows).toEqual([...rows].sort((a, b) => a - b));
  });

  it.each([
    [[2, 1, 0, 0], [[0, 0, 2], [1, 0, 2]]],
    [[-1, 3, 1, 3], [[3, -1, 1]]],
    [[4, 4, 4, 4], [[4, 4, 4]]],
    [[0, 0, NaN, 1], []],
  ])("rectFillRuns(%o) is one run a row, from the top", (args, expected) => {
    expect(triples(rectFillRuns(...(args as [number, number, number, number])))).toEqual(expected);
  });
});

describe("curveCells", () => {
  it.each([
    [[0, 0, 2, 4, 4, 0], [[0, 0], [0, 1], [1, 1], [1, 2], [2, 2], [3, 2], [3, 1], [4, 1], [4, 0]]],
    [[0, 0, 1, 0, 0, 0], [[0, 0], [1, 0], [0, 0]]],
    [[0, 0, -1, 0, 0, 0], [[0, 0]]],
    [[5, 5, 5, 5, 5, 5], [[5, 5]]],
  ])("curveCells(%o)", (args, expected) => {
    expect(curveCells(...(args as [number, number, number, number, number, number]))).toEqual(expected);
  });

  it("samples a long curve without filling the gaps", () => {
    const cells = curveCells(0, 0, 0, 0, 400, 0);
    expect(cells).toHaveLength(176);
    expect(cells.slice(-5)).toEqual([[384, 0], [388, 0], [392, 0], [396, 0], [400, 0]]);
  });
});

describe("bad arguments", () => {
  const bad = [NaN, Infinity, "abc", undefined, {}];
  it.each(bad.map((v) => [v]))("%o anywhere gives an empty list", (v) => {
    expect(lineCells(0, 0, v, 1)).toEqual([]);
    expect(circleCells(0, v, 1)).toEqual([]);
    expect(rectOutlineCells(v, 0, 1, 1)).toEqual([]);
    expect(rectFillCells(0, 0, 1, v)).toEqual([]);
    expect(circleRuns(0, 0, v)).toHaveLength(0);
    expect(curveCells(0, 0, 1, 1, 2, v)).toEqual([]);
  });
});
