import { describe, expect, it } from "vitest";
import { makeEmpty, type OverlayPath, type PixelGrid } from "../model/pixels";
import { writeCells } from "../model/paint";
import { pushHistory, redo, undo, type Drawing, type Stacks } from "./history";

const red = { r: 255, g: 0, b: 0, a: 1 };
const paint = (d: Drawing, x: number, y: number): Drawing => ({ ...d, pixels: writeCells(d.pixels, [[x, y]], red, 4, 4) });

/** A tiny editor: presses push, then the tool acts; undo and redo swap the drawing. */
class Model {
  stacks: Stacks = { history: [], future: [] };
  drawing: Drawing = { pixels: makeEmpty(4, 4), overlayPaths: [] };
  press(act: (d: Drawing) => Drawing = (d) => d) {
    this.stacks = pushHistory(this.stacks, this.drawing);
    this.drawing = act(this.drawing);
  }
  undo() {
    const r = undo(this.stacks, this.drawing);
    if (r) ({ stacks: this.stacks, drawing: this.drawing } = r);
  }
  redo() {
    const r = redo(this.stacks, this.drawing);
    if (r) ({ stacks: this.stacks, drawing: this.drawing } = r);
  }
  startStroke(x: number, y: number) {
    const path: OverlayPath = { id: "s", points: [{ x, y }], color: red, width: 2 };
    this.press((d) => ({ ...d, overlayPaths: [...d.overlayPaths, path] }));
  }
  extendStroke(x: number, y: number) {
    // The accent pen grows the last stroke in place.
    this.drawing.overlayPaths[this.drawing.overlayPaths.length - 1].points.push({ x, y });
    this.drawing = { ...this.drawing, overlayPaths: [...this.drawing.overlayPaths] };
  }
  painted(): string[] {
    return this.drawing.pixels.flatMap((row, y) => row.flatMap((c, x) => (c ? [`${x},${y}`] : [])));
  }
  strokes(): string {
    return JSON.stringify(this.drawing.overlayPaths.map((p) => p.points));
  }
}

describe("undo and redo", () => {
  it("do nothing on empty stacks", () => {
    const m = new Model();
    const before = m.drawing;
    m.undo();
    m.redo();
    expect(m.drawing).toBe(before);
    expect(m.stacks).toEqual({ history: [], future: [] });
  });

  it("paint, undo, redo brings the cell back with one undo entry and no redo entry", () => {
    const m = new Model();
    m.press((d) => paint(d, 1, 2));
    m.undo();
    expect(m.painted()).toEqual([]);
    m.redo();
    expect(m.painted()).toEqual(["1,2"]);
    expect(m.stacks.history).toHaveLength(1);
    expect(m.stacks.future).toHaveLength(0);
  });

  it("two strokes, two undos: the first redo brings back the first stroke", () => {
    const m = new Model();
    m.press((d) => paint(d, 0, 0));
    m.press((d) => paint(d, 3, 3));
    m.undo();
    m.undo();
    expect(m.painted()).toEqual([]);
    expect(m.stacks.future).toHaveLength(2);
    m.redo();
    expect(m.painted()).toEqual(["0,0"]);
  });

  it("any press empties the redo stack, even one that changes nothing", () => {
    const m = new Model();
    m.press((d) => paint(d, 0, 0));
    m.undo();
    m.press();
    expect(m.stacks.future).toEqual([]);
    expect(m.painted()).toEqual([]);
  });

  it("a grid kept in an entry is never changed by later painting", () => {
    const m = new Model();
    m.press((d) => paint(d, 0, 0));
    const recorded: PixelGrid = m.stacks.history[0].pixels;
    m.press((d) => paint(d, 1, 0));
    m.press((d) => paint(d, 0, 1));
    expect(recorded.flat().filter(Boolean)).toEqual([]);
    m.undo();
    m.undo();
    m.undo();
    expect(m.painted()).toEqual([]);
  });

  it("a growing accent stroke never changes an entry: stroke, undo, redo, stroke again, undo twice", () => {
    const m = new Model();
    m.startStroke(0, 0);
    m.extendStroke(1, 0);
    m.extendStroke(2, 0);
    const firstStroke = m.strokes();
    m.undo();
    expect(m.strokes()).toBe("[]");
    m.redo();
    expect(m.strokes()).toBe(firstStroke);
    m.startStroke(3, 3);
    m.extendStroke(3, 2);
    m.undo();
    expect(m.strokes()).toBe(firstStroke);
    m.undo();
    expect(m.strokes()).toBe("[]");
    m.redo();
    expect(m.strokes()).toBe(firstStroke);
    m.redo();
    expect(m.strokes()).toBe(JSON.stringify([[{ x: 0, y: 0 }, { x: 1, y: 0 }, { x: 2, y: 0 }], [{ x: 3, y: 3 }, { x: 3, y: 2 }]]));
  });
});
