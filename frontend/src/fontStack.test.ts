import { describe, expect, it } from "vitest";
import { installedStack, parseFamilies, rememberedStack } from "./fontStack";

describe("font stack", () => {
  it("reads the families of a font-family value, quoted or not", () => {
    expect(parseFamilies(`"Tindrel Undo Glyph", -apple-system, 'Segoe UI',Roboto , sans-serif`)).toEqual([
      "Tindrel Undo Glyph",
      "-apple-system",
      "Segoe UI",
      "Roboto",
      "sans-serif",
    ]);
  });

  const page = `"Tindrel Undo Glyph", -apple-system, "Segoe UI", Roboto, Cantarell, "Helvetica Neue", sans-serif`;
  const keep = new Set(["Tindrel Undo Glyph"]);
  it.each([
    ["none installed", [], `"Tindrel Undo Glyph", sans-serif`],
    ["one installed", ["Cantarell"], `"Tindrel Undo Glyph", "Cantarell", sans-serif`],
    ["two installed, order kept", ["Cantarell", "Roboto"], `"Tindrel Undo Glyph", "Roboto", "Cantarell", sans-serif`],
    ["a name with a blank", ["Segoe UI"], `"Tindrel Undo Glyph", "Segoe UI", sans-serif`],
  ])("%s", (_, installed, expected) => {
    expect(installedStack(page, keep, (family) => installed.includes(family))).toBe(expected);
  });

  it("keeps generic families whatever their case, and never asks about them", () => {
    const asked: string[] = [];
    const stack = installedStack(`Nowhere, Serif, monospace`, new Set(), (family) => (asked.push(family), false));
    expect(stack).toBe("Serif, monospace");
    expect(asked).toEqual(["Nowhere"]);
  });

  const sheet = `"Tindrel Undo Glyph", Cantarell, sans-serif`;
  it.each([
    ["nothing kept", null, null],
    ["kept for this stack", JSON.stringify({ from: sheet, settled: `"Tindrel Undo Glyph", sans-serif` }), `"Tindrel Undo Glyph", sans-serif`],
    ["kept for another style sheet", JSON.stringify({ from: `Other, serif`, settled: `serif` }), null],
    ["not JSON", "{from:", null],
    ["JSON null", "null", null],
    ["an empty stack", JSON.stringify({ from: sheet, settled: "" }), null],
    ["a stack that is no text", JSON.stringify({ from: sheet, settled: 7 }), null],
  ])("an earlier start's stack: %s", (_, stored, expected) => {
    expect(rememberedStack(stored, sheet)).toBe(expected);
  });
});
