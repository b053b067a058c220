// Two programs on one library, as when the program is started twice: each reads the store
// file again when the other has written it, so neither's save is lost, whichever saves or
// ends first; a program that saved nothing leaves the file as it is when it ends.
import { expect, test } from "vitest";
import type { Editor } from "./support/editor";
import { raiseWindow, storedNames } from "./support/library";
import { PRODUCT_TITLE } from "./support/program";
import { useDesktop } from "./support/suite";
import { waitFor } from "./support/wait";

const desktop = useDesktop();

/** Brings the editor's window to the top and saves its drawing under `name` with Ctrl+S. */
async function saveAs(editor: Editor, name: string) {
  await raiseWindow(desktop.x, editor.window);
  await editor.settled();
  await editor.nameProject(name);
  await editor.keys("ctrl+s");
  await waitFor(`"${name}" in the store file`, () => storedNames(editor.program.storeFile).includes(name));
}

async function close(editor: Editor) {
  await editor.program.closeWindow(await editor.program.window(PRODUCT_TITLE));
  expect(await editor.program.exited).toEqual({ code: 0, signal: null });
  expect(editor.program.stderr).toBe("");
}

const cases = [
  { what: "the second saves and ends, the idle first ends later", saving: [1], ending: [1, 0], kept: ["Heron"] },
  { what: "both save, the first ends first", saving: [0, 1], ending: [0, 1], kept: ["Otter", "Heron"] },
  { what: "both save, the second ends first", saving: [0, 1], ending: [1, 0], kept: ["Otter", "Heron"] },
];

test.each(cases)("two programs on one library: $what", async ({ saving, ending, kept }) => {
  const first = await desktop.openEditor();
  const second = await desktop.openEditor({ dataHome: first.program.dataHome });
  const editors = [first, second];
  const names = ["Otter", "Heron"];
  for (const i of saving) await saveAs(editors[i]!, names[i]!);
  for (const i of ending) await close(editors[i]!);
  expect(storedNames(first.program.storeFile)).toEqual(kept);
});
