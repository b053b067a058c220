// The editor in the program's window as a user meets it: its canvas found on the screen,
// cells clicked, keys pressed, and menus opened by clicking their titles on the menu bar
// and chosen with the arrow keys.
import { cellCentre, gridRect, locateGrid, type GridOnScreen } from "./canvas";
import { PRODUCT_TITLE, type Program } from "./program";
import { click, colourDistance, keys, settledScreen, movePointer, pixel, screenshot, typeText, visibleWindows, type Rect, type Shot, type WindowOnScreen } from "./screen";
import { waitFor, type WaitOptions } from "./wait";
import type { XServer } from "./xserver";

/**
 * Points inside the project panel's fields, from the window's top right corner: the window
 * always opens at the same size, and the page lays its panels out by that size. The size
 * fields are clicked left of their spin buttons.
 */
const FIELDS = {
  name: { fromRight: 80, fromTop: 278 },
  width: { fromRight: 318, fromTop: 357 },
  height: { fromRight: 160, fromTop: 357 },
};
type Field = keyof typeof FIELDS;
const NAME_FIELD_BOTTOM = 310;

/** Enough of the window's top for its menu bar, and of its right side for the page's scroll bar. */
const MENU_BAR_HEIGHT = 30;
const SCROLL_BAR_WIDTH = 16;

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
  const unlike = (x: number, y: number, by: number) => colourDistance(pixel(shot, x, y), barColour) > by;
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
    /** The canvas of a new drawing, once the page had settled. */
    public grid: GridOnScreen,
    /** The screen once the editor was ready and the page had settled. */
    public fresh: Shot,
  ) {}

  /**
   * Waits for the window, for the page to take menu events (it subscribes to them only
   * after it has started, and a key pressed before that is lost; it says so on the
   * program's standard output), and for the editor's canvas on a settled page.
   */
  static async open(x: XServer, program: Program): Promise<Editor> {
    const window = await program.window(PRODUCT_TITLE);
    await program.signal("menus ready");
    const grid = await waitFor("the editor's canvas with its grid lines", async () =>
      locateGrid(await screenshot(x), window, NEW_GRID.columns, NEW_GRID.rows),
    );
    const editor = new Editor(x, program, window, grid, await screenshot(x));
    editor.fresh = await editor.settled();
    // The page may have moved while it settled.
    const settledGrid = locateGrid(editor.fresh, window, NEW_GRID.columns, NEW_GRID.rows);
    if (!settledGrid) throw new Error("the canvas's grid lines are gone from the settled page");
    editor.grid = settledGrid;
    return editor;
  }

  /** The page as drawn once it has settled, with the pointer parked. */
  async settled(): Promise<Shot> {
    await this.parkPointer();
    return settledScreen(this.x, this.pageRect());
  }

  /**
   * The page in the window: below the menu bar, and left of the strip where the page's
   * scroll bar shows for a while whenever the pointer moves.
   */
  pageRect(): Rect {
    const { x, y, width, height } = this.window;
    return { x, y: y + MENU_BAR_HEIGHT, width: width - SCROLL_BAR_WIDTH, height: height - MENU_BAR_HEIGHT };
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

  /** The page left of the canvas: the header's start and the tool panel. */
  leftOfCanvas(): Rect {
    const page = this.pageRect();
    return { ...page, width: this.grid.left - 8 - page.x };
  }

  /** The page right of the canvas: the header's end and the project panel. */
  rightOfCanvas(): Rect {
    const page = this.pageRect();
    const x = this.grid.left + this.grid.columns * this.grid.cell + 8;
    return { ...page, x, width: page.x + page.width - x };
  }

  /** Clicks a cell, then parks the pointer: its image is part of every screenshot. */
  async clickCell(column: number, row: number, grid = this.grid) {
    const { x, y } = cellCentre(grid, column, row);
    await click(this.x, x, y);
    await this.parkPointer();
  }

  /** The project panel below the name field: sizes, the saved projects, exports and import. */
  belowNameField(): Rect {
    const right = this.rightOfCanvas();
    const y = this.window.y + NAME_FIELD_BOTTOM;
    return { ...right, y, height: right.y + right.height - y };
  }

  /** Clicks into one of the project panel's fields and types `text` over what it holds. */
  async typeInto(field: Field, text: string) {
    const at = FIELDS[field];
    await click(this.x, this.window.x + this.window.width - at.fromRight, this.window.y + at.fromTop);
    await keys(this.x, "ctrl+a");
    await typeText(this.x, text);
  }

  /**
   * Types `name` into the Name field and waits for the page to settle: Ctrl+S reaches the
   * page by the menu, which can overtake keys still on their way to the field.
   */
  async nameProject(name: string) {
    await this.typeInto("name", name);
    await this.settled();
  }

  /** Clicks the page beside the canvas, where nothing takes the click: a field loses the focus. */
  async clickPage() {
    const { x, y } = this.parkingSpot();
    await click(this.x, x, y);
  }

  /**
   * Puts the pointer over the page just below the canvas. The keyboard follows the pointer,
   * and the X server draws the pointer's image into the screen, so screenshots compare only
   * with the pointer in one place; there it hovers over nothing that the page highlights.
   */
  async parkPointer() {
    const { x, y } = this.parkingSpot();
    await movePointer(this.x, x, y);
  }

  private parkingSpot() {
    const canvas = gridRect(this.grid);
    return { x: canvas.x + canvas.width / 2, y: canvas.y + canvas.height + 4 };
  }

  /** Keys to the page, with the pointer parked over it for the focus. */
  async keys(...chords: string[]) {
    await this.parkPointer();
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
    await this.parkPointer();
  }
}
