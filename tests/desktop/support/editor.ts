// The editor in the program's window as a user meets it: its canvas found on the screen,
// cells clicked, keys pressed, and menus opened by clicking their titles on the menu bar
// and chosen with the arrow keys.
import { cellCentre, gridRect, lineContrast, locateGrid, type GridOnScreen } from "./canvas";
import { PRODUCT_TITLE, type Program } from "./program";
import { click, keys, movePointer, pixel, screenshot, visibleWindows, type Rect, type Shot, type WindowOnScreen } from "./screen";
import { waitFor, type WaitOptions } from "./wait";
import type { XServer } from "./xserver";

/** A new drawing's size. */
export const NEW_GRID = { columns: 40, rows: 40 };

type MenuTitle = "File" | "Edit" | "View" | "Help";

/** Where each item sits in its menu, separators not counted; Export holds a submenu. */
const MENU_ITEMS = {
  new: ["File", 0],
  open: ["File", 1],
  save: ["File", 2],
  save_as: ["File", 3],
  export_png: ["File", 4, 0],
  export_jpg: ["File", 4, 1],
  export_svg: ["File", 4, 2],
  export_json: ["File", 4, 3],
  export_html: ["File", 4, 4],
  undo: ["Edit", 0],
  redo: ["Edit", 1],
  zoom_in: ["View", 0],
  zoom_out: ["View", 1],
  toggle_grid: ["View", 2],
  toggle_dark: ["View", 3],
  about: ["Help", 0],
  docs: ["Help", 1],
  website: ["Help", 2],
} as const satisfies Record<string, readonly [MenuTitle, number, number?]>;
export type MenuItem = keyof typeof MENU_ITEMS;
const MENU_TITLES: MenuTitle[] = ["File", "Edit", "View", "Help"];

/** The menu bar's titles in a screenshot: clusters of dark text on the bar's light strip. */
function menuTitles(shot: Shot, window: WindowOnScreen): Map<MenuTitle, { x: number; y: number }> {
  const edge = window.x + window.width - 4;
  const barColour = pixel(shot, edge, window.y + 2);
  const unlike = (x: number, y: number, by: number) => {
    const p = pixel(shot, x, y);
    return Math.max(Math.abs(p[0] - barColour[0]), Math.abs(p[1] - barColour[1]), Math.abs(p[2] - barColour[2])) > by;
  };
  let bottom = window.y + 2;
  while (bottom < window.y + 60 && !unlike(edge, bottom, 8)) bottom++;
  const clusters: { from: number; to: number }[] = [];
  for (let x = window.x; x < window.x + window.width / 2; x++) {
    let ink = false;
    for (let y = window.y; y < bottom && !ink; y++) ink = unlike(x, y, 80);
    if (!ink) continue;
    const last = clusters.at(-1);
    if (last && x - last.to <= 6) last.to = x;
    else clusters.push({ from: x, to: x });
  }
  if (clusters.length < MENU_TITLES.length) throw new Error(`found ${clusters.length} menu titles on the menu bar`);
  const y = Math.round((window.y + bottom) / 2);
  return new Map(MENU_TITLES.map((title, i) => [title, { x: Math.round((clusters[i]!.from + clusters[i]!.to) / 2), y }]));
}

export class Editor {
  private constructor(
    readonly x: XServer,
    readonly program: Program,
    readonly window: WindowOnScreen,
    /** The canvas of a new drawing, as first shown. */
    readonly grid: GridOnScreen,
    /** The screen once the editor was ready. */
    readonly fresh: Shot,
  ) {}

  /**
   * Waits for the window and the editor's first picture, then until the page takes menu
   * events: it subscribes to them only after it has started, and a key pressed before that
   * is lost. Toggling the grid lines off (pressing again until they go) and on shows it.
   */
  static async open(x: XServer, program: Program): Promise<Editor> {
    const window = await program.window(PRODUCT_TITLE);
    const { shot, grid } = await waitFor("the editor's canvas with its grid lines", async () => {
      const shot = await screenshot(x);
      const grid = locateGrid(shot, window, NEW_GRID.columns, NEW_GRID.rows);
      return grid && { shot, grid };
    });
    const editor = new Editor(x, program, window, grid, shot);
    await movePointer(x, window.x + window.width / 2, window.y + window.height / 2);
    await waitFor("the page to take menu keys", async () => {
      await keys(x, "ctrl+g");
      return editor.waitForScreen("the grid lines to go", (s) => lineContrast(s, grid) < 0.05, { timeoutMs: 3_000 }).then(
        () => true,
        () => false,
      );
    });
    await keys(x, "ctrl+g");
    await editor.waitForScreen("the grid lines to come back", (s) => lineContrast(s, grid) > 0.9);
    return editor;
  }

  shot(): Promise<Shot> {
    return screenshot(this.x);
  }

  /** The first screenshot for which `holds` is true. */
  waitForScreen(what: string, holds: (shot: Shot) => boolean, options?: WaitOptions): Promise<Shot> {
    return waitFor(
      what,
      async () => {
        const shot = await screenshot(this.x);
        return holds(shot) && shot;
      },
      options,
    );
  }

  canvasRect(grid = this.grid): Rect {
    return gridRect(grid);
  }

  async clickCell(column: number, row: number, grid = this.grid) {
    const { x, y } = cellCentre(grid, column, row);
    await click(this.x, x, y);
  }

  /** Keys to the page: the pointer goes over the window first, for the focus. */
  async keys(...chords: string[]) {
    await movePointer(this.x, this.window.x + this.window.width / 2, this.window.y + this.window.height / 2);
    await keys(this.x, ...chords);
  }

  /** Clicks the item's menu title on the menu bar, then goes to the item with the arrow keys and chooses it. */
  async chooseMenuItem(item: MenuItem) {
    const [title, index, subIndex] = MENU_ITEMS[item] as readonly [MenuTitle, number, number?];
    const before = new Set(await visibleWindows(this.x));
    const at = menuTitles(await this.shot(), this.window).get(title)!;
    await click(this.x, at.x, at.y);
    const menu = await waitFor(`the ${title} menu to open`, async () => {
      const opened = (await visibleWindows(this.x)).filter((id) => !before.has(id));
      return opened.length > 0 && opened;
    });
    const path = Array<string>(index + 1).fill("Down");
    if (subIndex !== undefined) path.push("Right", ...Array<string>(subIndex).fill("Down"));
    await keys(this.x, ...path, "Return");
    await waitFor(`the ${title} menu to close`, async () => {
      const shown = new Set(await visibleWindows(this.x));
      return menu.every((id) => !shown.has(id));
    });
  }
}
