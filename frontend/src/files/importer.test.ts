import { afterEach, describe, expect, it, vi } from "vitest";
import { buildExportJSON } from "./exporters";
import { parseProjectFile } from "./importer";

const row = (w: number) => Array(w).fill(null);
const rows = (w: number, h: number) => Array.from({ length: h }, () => row(w));
const pink = { r: 255, g: 102, b: 204, a: 0.5 };
const goodStroke = { id: "s1", points: [{ x: 1, y: 2 }], color: pink, width: 2 };

afterEach(() => vi.restoreAllMocks());

function quietly<T>(fn: () => T): { result: T; logged: unknown[][] } {
  const spy = vi.spyOn(console, "error").mockImplementation(() => {});
  const result = fn();
  return { result, logged: spy.mock.calls };
}

describe("parseProjectFile accepts", () => {
  it("a JSON export, giving back the same drawing", () => {
    const pixels = rows(4, 5);
    pixels[4]![3] = pink;
    const doc = { w: 4, h: 5, pixels, overlayPaths: [goodStroke] };
    expect(parseProjectFile(buildExportJSON(doc))).toEqual(doc);
  });

  it.each([
    { name: "a project record, by gridW and gridH", doc: { id: "x", name: "n", updated: 1, gridW: 6, gridH: 4, pixels: rows(6, 4), overlayPaths: [] }, w: 6, h: 4 },
    { name: "w and h over gridW and gridH", doc: { w: 4, h: 4, gridW: 9, gridH: 9, pixels: rows(4, 4) }, w: 4, h: 4 },
    { name: "gridW when w is 0", doc: { w: 0, gridW: 20, h: 4, pixels: rows(20, 4) }, w: 20, h: 4 },
    { name: "the largest size", doc: { w: 256, h: 4, pixels: rows(256, 4) }, w: 256, h: 4 },
  ])("$name", ({ doc, w, h }) => {
    const result = parseProjectFile(JSON.stringify(doc));
    expect(result && [result.w, result.h, result.overlayPaths]).toEqual([w, h, []]);
  });

  it("rebuilds cells and strokes from their numbers only", () => {
    const doc = {
      w: 4,
      h: 4,
      pixels: [[{ ...pink, extra: "<script>" }, null, null, null], row(4), row(4), row(4)],
      overlayPaths: [{ points: [{ x: 0, y: 0, z: "no" }], color: { ...pink, name: "x" }, width: 2, id: { evil: true }, more: 1 }],
    };
    const result = parseProjectFile(JSON.stringify(doc))!;
    expect(result.pixels[0]![0]).toEqual(pink);
    const [s] = result.overlayPaths;
    expect(Object.keys(s!)).toEqual(["id", "points", "color", "width"]);
    expect(typeof s!.id).toBe("string");
    expect(s!.points).toEqual([{ x: 0, y: 0 }]);
    expect(s!.color).toEqual(pink);
  });
});

describe("parseProjectFile refuses, after a console entry", () => {
  it.each([
    ["text that is not JSON", "{w:4"],
    ["the JSON value null", "null"],
    ["a list", "[]"],
    ["no width at all", JSON.stringify({ h: 4, pixels: rows(4, 4) })],
    ["w 0 and no gridW", JSON.stringify({ w: 0, h: 4, pixels: rows(4, 4) })],
    ["no pixels", JSON.stringify({ w: 4, h: 4 })],
    ["a size below 4", JSON.stringify({ w: 3, h: 4, pixels: rows(3, 4) })],
    ["a size above 256", JSON.stringify({ w: 257, h: 4, pixels: rows(257, 4) })],
    ["a fractional size", JSON.stringify({ w: 4.5, h: 4, pixels: rows(4, 4) })],
    ["a size as text", JSON.stringify({ w: "4", h: 4, pixels: rows(4, 4) })],
    ["a huge number", '{"w":1e999,"h":4,"pixels":[]}'],
    ["pixels that are not a list", JSON.stringify({ w: 4, h: 4, pixels: "x" })],
    ["too few rows", JSON.stringify({ w: 4, h: 4, pixels: rows(4, 3) })],
    ["a short row", JSON.stringify({ w: 4, h: 4, pixels: [row(4), row(3), row(4), row(4)] })],
    ["a row that is not a list", JSON.stringify({ w: 4, h: 4, pixels: [row(4), {}, row(4), row(4)] })],
    ["a cell that is a number", JSON.stringify({ w: 4, h: 4, pixels: [[1, null, null, null], row(4), row(4), row(4)] })],
    ["a cell with a text channel", JSON.stringify({ w: 4, h: 4, pixels: [[{ ...pink, r: "255" }, null, null, null], row(4), row(4), row(4)] })],
    ["a cell without alpha", JSON.stringify({ w: 4, h: 4, pixels: [[{ r: 1, g: 2, b: 3 }, null, null, null], row(4), row(4), row(4)] })],
    ["an infinite channel", '{"w":4,"h":4,"pixels":[[{"r":1e999,"g":0,"b":0,"a":1},null,null,null],[null,null,null,null],[null,null,null,null],[null,null,null,null]]}'],
    ["strokes that are not a list", JSON.stringify({ w: 4, h: 4, pixels: rows(4, 4), overlayPaths: {} })],
    ["a stroke without points", JSON.stringify({ w: 4, h: 4, pixels: rows(4, 4), overlayPaths: [{ ...goodStroke, points: undefined }] })],
    ["a stroke with a text point", JSON.stringify({ w: 4, h: 4, pixels: rows(4, 4), overlayPaths: [{ ...goodStroke, points: [{ x: "1", y: 2 }] }] })],
    ["a stroke without colour", JSON.stringify({ w: 4, h: 4, pixels: rows(4, 4), overlayPaths: [{ ...goodStroke, color: null }] })],
    ["a stroke without width", JSON.stringify({ w: 4, h: 4, pixels: rows(4, 4), overlayPaths: [{ ...goodStroke, width: undefined }] })],
    ["a stroke of negative width", JSON.stringify({ w: 4, h: 4, pixels: rows(4, 4), overlayPaths: [{ ...goodStroke, width: -2 }] })],
    ["a stroke that is null", JSON.stringify({ w: 4, h: 4, pixels: rows(4, 4), overlayPaths: [null] })],
  ])("%s", (_name, text) => {
    const { result, logged } = quietly(() => parseProjectFile(text));
    expect(result).toBeNull();
    expect(logged).toHaveLength(1);
    expect(logged[0]![0]).toBe("Error importing project:");
    expect(logged[0]![1]).toBeInstanceOf(Error);
  });
});
