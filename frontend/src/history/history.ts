// Linear, unlimited undo and redo of the drawing (cells and strokes together).
//
// Grids in the editor are never changed in place, so a snapshot keeps the grid it was
// given instead of copying it. Strokes are the exception: the accent pen appends points to
// the last stroke in place, so a snapshot copies every stroke and its point list.
import { copyOverlay, type OverlayPath, type PixelGrid } from "../model/pixels";

export interface HistorySnapshot {
  pixels: PixelGrid;
  overlay: OverlayPath[];
}

export interface Drawing {
  pixels: PixelGrid;
  overlayPaths: OverlayPath[];
}

export interface Stacks {
  /** Undo stack, oldest first. */
  history: HistorySnapshot[];
  /** Redo stack, next first. */
  future: HistorySnapshot[];
}

export function snapshotOf(drawing: Drawing): HistorySnapshot {
  return { pixels: drawing.pixels, overlay: copyOverlay(drawing.overlayPaths) };
}

/** A press: record the drawing and forget what could have been redone. */
export function pushHistory(stacks: Stacks, drawing: Drawing): Stacks {
  return { history: [...stacks.history, snapshotOf(drawing)], future: [] };
}

/** The stacks and drawing after an undo, or null when there is nothing to undo. */
export function undo(stacks: Stacks, drawing: Drawing): { stacks: Stacks; drawing: Drawing } | null {
  const entry = stacks.history[stacks.history.length - 1];
  if (!entry) return null;
  return {
    stacks: { history: stacks.history.slice(0, -1), future: [snapshotOf(drawing), ...stacks.future] },
    drawing: { pixels: entry.pixels, overlayPaths: entry.overlay },
  };
}

/** The stacks and drawing after a redo, or null when there is nothing to redo. */
export function redo(stacks: Stacks, drawing: Drawing): { stacks: Stacks; drawing: Drawing } | null {
  const entry = stacks.future[0];
  if (!entry) return null;
  return {
    stacks: { history: [...stacks.history, snapshotOf(drawing)], future: stacks.future.slice(1) },
    drawing: { pixels: entry.pixels, overlayPaths: entry.overlay },
  };
}

