import { describe, expect, it } from "vitest";
import { readSizeText, settleSize, sizeEdit } from "./sizeField";

describe("size fields", () => {
  it.each([
    ["32", { apply: 32 }],
    ["", { apply: 16 }],
    ["0", { apply: 16 }],
    ["12.7", { apply: 12 }],
    ["4", { apply: 4 }],
    ["256", { apply: 256 }],
    ["1", { wait: true }],
    ["3", { wait: true }],
    ["257", { wait: true }],
    ["-8", { wait: true }],
  ])("%j → %j", (text, edit) => {
    expect(sizeEdit(text)).toEqual(edit);
  });

  it("applies each keystroke of 6 then 64, and of 1, 12, 128 all but the 1", () => {
    expect(["6", "64"].map(sizeEdit)).toEqual([{ apply: 6 }, { apply: 64 }]);
    expect(["1", "12", "128"].map(sizeEdit)).toEqual([{ wait: true }, { apply: 12 }, { apply: 128 }]);
  });

  it.each([
    ["1", 4],
    ["-8", 4],
    ["300", 256],
    ["99999", 256],
  ])("leaving the field at %s settles on %i", (text, side) => {
    expect(settleSize(text)).toBe(side);
  });

  it("reads leading digits only", () => {
    expect(readSizeText("48abc")).toBe(48);
    expect(readSizeText("abc")).toBe(16);
  });
});
