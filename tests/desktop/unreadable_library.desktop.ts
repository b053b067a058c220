// A store file that cannot be read as a library: the program says so at start, lists
// nothing and leaves the file as it is; the first save keeps the old file under a new name,
// says where, and starts a new library with the saved project.
import { readFileSync, writeFileSync, mkdirSync } from "node:fs";
import { basename, dirname, join } from "node:path";
import { expect, test } from "vitest";
import { messageText } from "./support/dialogs";
import { Editor } from "./support/editor";
import { deleteButtons, paintedProject, PROJECTS_KEY, storedNames } from "./support/library";
import { APP_ID, PRODUCT_TITLE, STORE_FILE_NAME } from "./support/program";
import { useDesktop } from "./support/suite";
import { waitFor } from "./support/wait";

const desktop = useDesktop();

const whole = JSON.stringify({ [PROJECTS_KEY]: [paintedProject("Cove", 8)] }, null, 2);
const DEPTH = 300;

const cases = [
  { what: "cut off half way", text: whole.slice(0, whole.length / 2) },
  { what: `nested ${DEPTH} levels deep`, text: `{"${PROJECTS_KEY}":${"[".repeat(DEPTH)}${"]".repeat(DEPTH)}}` },
];

const escaped = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

test.each(cases)("a library $what is said to be unreadable, left as it is, and kept aside by the first save", async ({ text }) => {
  const dataHome = desktop.scratch.folder("data");
  const storeFile = join(dataHome, APP_ID, STORE_FILE_NAME);
  mkdirSync(dirname(storeFile), { recursive: true });
  writeFileSync(storeFile, text);

  const program = desktop.start({ dataHome, readable: true });
  expect(await messageText(desktop.x, program, "Project Library")).toMatch(
    new RegExp(
      `^The project library "(${escaped(storeFile)}|${STORE_FILE_NAME})" could not be read \\(.+\\)\\. ` +
        "It is left as it is: the next save keeps it under a new name and starts a new library\\.$",
    ),
  );
  const editor = await Editor.open(desktop.x, program);
  expect(deleteButtons(editor.fresh, editor.belowNameField())).toEqual([]);
  expect(readFileSync(storeFile, "utf8")).toBe(text);

  await editor.nameProject("Fresh start");
  await editor.keys("ctrl+s");
  const kept = await messageText(desktop.x, program, "Project Library");
  const keptAs = /^The project library that could not be read was kept as "(.+)"\. A new library was started\.$/.exec(kept)?.[1];
  expect(keptAs, kept).toBeDefined();
  expect(dirname(keptAs!)).toBe(dirname(storeFile));
  expect(basename(keptAs!)).toMatch(new RegExp(`^${escaped(STORE_FILE_NAME)}\\.unreadable-`));
  expect(readFileSync(keptAs!, "utf8")).toBe(text);
  await waitFor("the saved project in the store file", () => storedNames(storeFile).includes("Fresh start"));
  expect(storedNames(storeFile)).toEqual(["Fresh start"]);

  await program.closeWindow(await program.window(PRODUCT_TITLE));
  expect(await program.exited).toEqual({ code: 0, signal: null });
  expect(storedNames(storeFile)).toEqual(["Fresh start"]);
  expect(readFileSync(keptAs!, "utf8")).toBe(text);
});
