// A store file that cannot be read as a library: the program says so at start, lists
// nothing and leaves the file as it is; the first save keeps the old file under a new name,
// says where, and starts a new library with the saved project. A file damaged again while
// the program runs is told again, and kept aside again by the next save.
import { readFileSync, writeFileSync, mkdirSync } from "node:fs";
import { basename, dirname, join } from "node:path";
import { expect, test } from "vitest";
import { messageText } from "./support/dialogs";
import { Editor } from "./support/editor";
import { deleteButtons, paintedProject, PROJECTS_KEY, storedNames } from "./support/library";
import { APP_ID, PRODUCT_TITLE, STORE_FILE_NAME } from "./support/program";
import { click } from "./support/screen";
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

/** What the program says of a store file it cannot read. */
const unreadableMessage = (storeFile: string) =>
  new RegExp(
    `^The project library "(${escaped(storeFile)}|${STORE_FILE_NAME})" could not be read \\(.+\\)\\. ` +
      "It is left as it is: the next save keeps it under a new name and starts a new library\\.$",
  );

/** Where the program says a save kept the unreadable file; undefined when it says something else. */
const keptAsideIn = (message: string) => /^The project library that could not be read was kept as "(.+)"\. A new library was started\.$/.exec(message)?.[1];

/** A store file that a program cannot read, in a data folder of the test's own. */
function unreadableLibrary(text: string): { dataHome: string; storeFile: string } {
  const dataHome = desktop.scratch.folder("data");
  const storeFile = join(dataHome, APP_ID, STORE_FILE_NAME);
  mkdirSync(dirname(storeFile), { recursive: true });
  writeFileSync(storeFile, text);
  return { dataHome, storeFile };
}

test.each(cases)("a library $what is said to be unreadable, left as it is, and kept aside by the first save", async ({ text }) => {
  const { dataHome, storeFile } = unreadableLibrary(text);
  const program = desktop.start({ dataHome, readable: true });
  expect(await messageText(desktop.x, program, "Project Library")).toMatch(unreadableMessage(storeFile));
  const editor = await Editor.open(desktop.x, program);
  expect(deleteButtons(editor.fresh, editor.belowNameField())).toEqual([]);
  expect(readFileSync(storeFile, "utf8")).toBe(text);

  await editor.nameProject("Fresh start");
  await editor.keys("ctrl+s");
  const kept = await messageText(desktop.x, program, "Project Library");
  const keptAs = keptAsideIn(kept);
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

test("a library made unreadable twice in one session is told twice, and where each save kept it", async () => {
  const { dataHome, storeFile } = unreadableLibrary(cases[0]!.text);
  const program = desktop.start({ dataHome, readable: true });
  expect(await messageText(desktop.x, program, "Project Library")).toMatch(unreadableMessage(storeFile));
  const editor = await Editor.open(desktop.x, program);
  await editor.nameProject("First");
  await editor.keys("ctrl+s");
  const firstKept = keptAsideIn(await messageText(desktop.x, program, "Project Library"));
  expect(firstKept).toBeDefined();
  const listed = await editor.waitForScreen("the saved project in the list", (shot) => deleteButtons(shot, editor.belowNameField()).length === 1);
  const [row] = deleteButtons(listed, editor.belowNameField());

  // Damaged by hand again; opening the listed project reads the library.
  writeFileSync(storeFile, cases[1]!.text);
  await click(desktop.x, row!.x - 80, row!.y);
  expect(await messageText(desktop.x, program, "Project Library")).toMatch(unreadableMessage(storeFile));
  await editor.nameProject("Second");
  await editor.keys("ctrl+s");
  const secondKept = keptAsideIn(await messageText(desktop.x, program, "Project Library"));
  expect(secondKept).toBeDefined();
  expect(secondKept).not.toBe(firstKept);
  expect(readFileSync(secondKept!, "utf8")).toBe(cases[1]!.text);
  await waitFor("the second project alone in the store file", () => storedNames(storeFile).join() === "Second");

  await program.closeWindow(await program.window(PRODUCT_TITLE));
  expect(await program.exited).toEqual({ code: 0, signal: null });
});
