import { describe, expect, it } from "vitest";
import { settleSize, sizeEdit } from "./sizeField";

describe("size fields", () => {
  // Each keystroke of 6 then 64, and of 1, 12, 128, is one row: all apply but the 1.
  it.each([
    ["32", { apply: 32 }],
    ["", { apply: 16 }],
    ["0", { apply: 16 }],
    ["abc", { apply: 16 }],
    ["12.7", { apply: 12 }],
    ["48abc", { apply: 48 }],
    ["4", { apply: 4 }],
    ["6", { apply: 6 }],
    ["64", { apply: 64 }],
    ["12", { apply: 12 }],
    ["128", { apply: 128 }],
    ["256", { apply: 256 }],
    ["1", { wait: true }],
    ["3", { wait: true }],
    ["257", { wait: true }],
    ["-8", { wait: true }],
  ])("%j → %j", (text, edit) => {
    expect(sizeEdit(text)).toEqual(edit);
  });

  it.each([
    ["1", 4],
    ["-8", 4],
    ["300", 256],
    ["99999", 256],
  ])("leaving the field at %s settles on %i", (text, side) => {
    expect(settleSize(text)).toBe(side);
  });
});
