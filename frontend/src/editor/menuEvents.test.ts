import { describe, expect, it } from "vitest";
import { menuCommands, steppedZoom, type MenuActions } from "./menuEvents";

function recorder() {
  const calls: string[] = [];
  const actions = new Proxy({} as MenuActions, {
    get: (_, name: string) => (...args: unknown[]) => calls.push(`${name}(${args.map(String).join(",")})`),
  });
  return { calls, actions };
}

const run = (event: string, payload: unknown) => {
  const { calls, actions } = recorder();
  const entry = menuCommands.find(([name]) => name === event)!;
  entry[1](actions, payload);
  return calls;
};

describe("menu commands", () => {
  it.each([
    ["menu:new", null, ["newDrawing()"]],
    ["menu:open", null, ["importFile()"]],
    ["menu:save", null, ["saveProject()"]],
    ["menu:save_as", null, ["saveProject()"]],
    ["menu:export", "png", ["exportImage(image/png,true)"]],
    ["menu:export", "jpg", ["exportImage(image/jpeg,false)"]],
    ["menu:export", "svg", ["exportSVG()"]],
    ["menu:export", "json", ["exportJSON()"]],
    ["menu:export", "html", ["exportHTMLSnippet()"]],
    ["menu:export", "gif", []],
    ["menu:export", null, []],
    ["menu:export", "constructor", []],
    ["menu:undo", null, ["undo()"]],
    ["menu:redo", null, ["redo()"]],
    ["menu:zoom_in", null, ["zoomBy(2)"]],
    ["menu:zoom_out", null, ["zoomBy(-2)"]],
    ["menu:toggle_grid", null, ["toggleGrid()"]],
    ["menu:toggle_dark", null, ["toggleDark()"]],
  ])("%s with %o runs %o", (event, payload, expected) => {
    expect(run(event, payload)).toEqual(expected);
  });

  it.each([
    [40, 2, 40],
    [39, 2, 40],
    [4, -2, 4],
    [5, -2, 4],
    [20, -2, 18],
  ])("zoom %s stepped by %s is %s", (scale, step, expected) => {
    expect(steppedZoom(scale, step)).toBe(expected);
  });
});
