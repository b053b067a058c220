// The desktop menu's commands, each running the same editor action as the page's own control.

export interface MenuActions {
  newDrawing(): void;
  importFile(): void;
  saveProject(): void;
  exportImage(type: string, transparent: boolean): void;
  exportSVG(): void;
  exportJSON(): void;
  exportHTMLSnippet(): void;
  undo(): void;
  redo(): void;
  zoomBy(step: number): void;
  toggleGrid(): void;
  toggleDark(): void;
}

type MenuHandler = (actions: MenuActions, payload: unknown) => void;

const exportsByFormat: Record<string, MenuHandler> = {
  png: (a) => a.exportImage("image/png", true),
  jpg: (a) => a.exportImage("image/jpeg", false),
  svg: (a) => a.exportSVG(),
  json: (a) => a.exportJSON(),
  html: (a) => a.exportHTMLSnippet(),
};

function exportFor(format: unknown): MenuHandler | undefined {
  return typeof format === "string" && Object.hasOwn(exportsByFormat, format) ? exportsByFormat[format] : undefined;
}

/** The eleven menu events in the order in which the page subscribes to them. */
export const menuCommands: [event: string, handler: MenuHandler][] = [
  ["menu:new", (a) => a.newDrawing()],
  ["menu:open", (a) => a.importFile()],
  ["menu:save", (a) => a.saveProject()],
  ["menu:save_as", (a) => a.saveProject()],
  ["menu:export", (a, format) => exportFor(format)?.(a, format)],
  ["menu:undo", (a) => a.undo()],
  ["menu:redo", (a) => a.redo()],
  ["menu:zoom_in", (a) => a.zoomBy(2)],
  ["menu:zoom_out", (a) => a.zoomBy(-2)],
  ["menu:toggle_grid", (a) => a.toggleGrid()],
  ["menu:toggle_dark", (a) => a.toggleDark()],
];

export const MIN_ZOOM = 4;
export const MAX_ZOOM = 40;

export function steppedZoom(scale: number, step: number): number {
  return Math.max(MIN_ZOOM, Math.min(MAX_ZOOM, scale + step));
}
