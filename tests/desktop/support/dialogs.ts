// The real GTK file choosers and message boxes of the program, used as a user would: the
// pointer over the dialog (the keyboard follows it), then keys.
import type { Program } from "./program";
import { withClipboard } from "./clipboard";
import { keys, movePointer, settledScreen, type WindowOnScreen } from "./screen";
import type { XServer } from "./xserver";

/**
 * Puts the pointer in the dialog's bottom left corner, then presses `lead`. The corner keeps
 * the pointer clear of the list of completions that drops down from a path field: the
 * keyboard follows the pointer, and a list under it would take the keys.
 */
async function typeIntoDialog(x: XServer, dialog: WindowOnScreen, ...lead: string[]) {
  await movePointer(x, dialog.x + 8, dialog.y + dialog.height - 8);
  await keys(x, ...lead);
}

/**
 * Puts a full path into a file chooser's path field and presses Return. `lead` readies the
 * field (selects its text, or opens it with a first "/"); the rest of the path is pasted.
 * The chooser takes its keys in order, so the paste follows the lead. Return waits until
 * the field has taken the pasted text and the chooser has shown what it completes from it
 * (a list of completions open under the field would take the Return).
 */
async function enterPath(x: XServer, program: Program, title: string, lead: string, rest: string) {
  const dialog = await program.window(title);
  await withClipboard(x, rest, async (clipboard) => {
    await typeIntoDialog(x, dialog, lead, "ctrl+v");
    await clipboard.pasted(2);
  });
  await settledScreen(x, dialog);
  await keys(x, "Return");
  await program.windowGone(title);
}

/** In the save chooser: the whole name field replaced by a full path. */
export const saveAs = (x: XServer, program: Program, path: string) => enterPath(x, program, "Save File", "ctrl+a", path);

/**
 * In the open chooser: a "/" typed opens the path field on the root folder, then the rest
 * of the path. (The field opened with Ctrl+L while the chooser shows recent files takes
 * no path: Return does nothing there.)
 */
export const openPath = (x: XServer, program: Program, path: string) => enterPath(x, program, "Open File", "slash", path.slice(1));

/** Waits for the message box titled `title` and closes it with its OK button's key. */
export async function dismissMessage(x: XServer, program: Program, title: string) {
  const box = await program.window(title);
  await typeIntoDialog(x, box, "Return");
  await program.windowGone(title);
}

/**
 * Waits up to `timeoutMs` for the message box titled `title`, reads its text, closes it with
 * its OK button's key and answers the text. The program must have been started readable.
 */
export async function messageText(x: XServer, program: Program, title: string, timeoutMs = 60_000): Promise<string> {
  await program.window(title, timeoutMs);
  const text = (await program.messageLabels()).join("\n");
  await dismissMessage(x, program, title);
  return text;
}
