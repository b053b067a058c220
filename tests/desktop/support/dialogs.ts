// The real GTK file choosers and message boxes of the program, used as a user would: the
// pointer over the dialog (the keyboard follows it), then keys.
import type { Program } from "./program";
import { keys, movePointer, typeText, type WindowOnScreen } from "./screen";
import type { XServer } from "./xserver";

/**
 * Puts the pointer in the dialog's bottom left corner, then presses `lead`. The corner keeps
 * the pointer clear of the list of completions that drops down from a path field while a
 * path is typed: the keyboard follows the pointer, and a list under it would take keys.
 */
async function typeIntoDialog(x: XServer, dialog: WindowOnScreen, ...lead: string[]) {
  await movePointer(x, dialog.x + 8, dialog.y + dialog.height - 8);
  await keys(x, ...lead);
}

/** Types a full path into a file chooser's path field, opened or selected with `fieldKey`, then Return. */
async function enterPath(x: XServer, program: Program, title: string, fieldKey: string, path: string) {
  const dialog = await program.window(title);
  await typeIntoDialog(x, dialog, fieldKey);
  await typeText(x, path);
  await keys(x, "Return");
  await program.windowGone(title);
}

/** In the save chooser: the whole name field replaced by a full path. */
export const saveAs = (x: XServer, program: Program, path: string) => enterPath(x, program, "Save File", "ctrl+a", path);

/** In the open chooser: the location field opened and a full path typed. */
export const openPath = (x: XServer, program: Program, path: string) => enterPath(x, program, "Open File", "ctrl+l", path);

/** Waits for the message box titled `title` and closes it with its OK button's key. */
export async function dismissMessage(x: XServer, program: Program, title: string) {
  const box = await program.window(title);
  await typeIntoDialog(x, box, "Return");
  await program.windowGone(title);
}
