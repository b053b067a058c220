// A project library as a hand edit can leave it: names that are no text, records without an
// id or a name, pixels of the wrong shape, and entries that are no records at all.

function record(fields: Record<string, unknown>, painted?: [number, number]) {
  const pixels: unknown[][] = Array.from({ length: 4 }, () => Array(4).fill(null));
  if (painted) pixels[painted[1]]![painted[0]] = { r: 0, g: 128, b: 255, a: 1 };
  return { ...fields, updated: 1, gridW: 4, gridH: 4, pixels, overlayPaths: [] };
}

export const HAND_EDITED_LIBRARY: unknown[] = [
  "a note",
  record({ id: "obj", name: { toString: "x" } }, [1, 1]),
  record({ name: "No id" }),
  42,
  record({ id: "nul", name: null }),
  record({ name: "Also no id" }),
  record({ id: "nameless" }),
  { ...record({ id: "bad", name: "Bad pixels" }), pixels: [[1], "row"] },
  null,
  record({ id: "fine", name: "Fine" }, [2, 3]),
];

/** The rows the project panel shows for it, in order. */
export const HAND_EDITED_ROWS = [
  "(unnamed project)",
  "No id",
  "(unnamed project)",
  "Also no id",
  "(unnamed project)",
  "Bad pixels",
  "Fine",
];

/** The library without its entry at `index`. */
export function without(index: number): unknown[] {
  return HAND_EDITED_LIBRARY.filter((_, i) => i !== index);
}

/** A well-formed project of 4 by 4 empty cells, its id made from its name. */
export function plainProject(name: string) {
  return record({ id: name.toLowerCase(), name });
}
