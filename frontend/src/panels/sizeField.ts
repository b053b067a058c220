// Reading the Width and Height fields: each keystroke counts, but a side stays within 4..256.
import { MAX_SIDE, MIN_SIDE } from "../model/pixels";

/** The field's text as a decimal integer from its leading digits; nothing or 0 gives 16. */
export function readSizeText(text: string): number {
  const n = parseInt(text, 10);
  return Number.isNaN(n) || n === 0 ? 16 : n;
}

export type SizeEdit =
  /** Apply this side now; the field shows it. */
  | { apply: number }
  /** Out of range, possibly on the way to a valid size (1 before 128): keep the text, apply nothing. */
  | { wait: true };

/** What one change of a size field does. */
export function sizeEdit(text: string): SizeEdit {
  const n = readSizeText(text);
  return n >= MIN_SIDE && n <= MAX_SIDE ? { apply: n } : { wait: true };
}

/** When the field is left holding an out-of-range text: the nearest allowed side. */
export function settleSize(text: string): number {
  return Math.min(MAX_SIDE, Math.max(MIN_SIDE, readSizeText(text)));
}
