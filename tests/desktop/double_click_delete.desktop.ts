// A double click on a row's Delete: the rows close up under the pointer after the first
// click, and the second must not take the next row's project with it.
import { join } from "node:path";
import { expect, test } from "vitest";
import { deleteButtons, emptyProject, storedNames, writeLibrary } from "./support/library";
import { APP_ID, STORE_FILE_NAME } from "./support/program";
import { doubleClick } from "./support/screen";
import { useDesktop } from "./support/suite";
import { waitFor } from "./support/wait";

const desktop = useDesktop();

const library = ["Alder", "Birch", "Cedar"].map(emptyProject);

test("a double click on the first row's Delete deletes that one project", async () => {
  const dataHome = desktop.scratch.folder("data");
  const storeFile = join(dataHome, APP_ID, STORE_FILE_NAME);
  writeLibrary(storeFile, library);
  const editor = await desktop.openEditor({ dataHome });
  const listed = await editor.waitForScreen("three projects listed", (shot) => deleteButtons(shot, editor.belowNameField()).length === 3);
  const [firstRow] = deleteButtons(listed, editor.belowNameField());

  // 300 ms apart: a double click for the desktop, and time enough for the rows to close up.
  await doubleClick(desktop.x, firstRow!.x, firstRow!.y, 300);
  await waitFor("a project gone from the store file", () => storedNames(storeFile).length < 3);
  // Library changes run in turn: once a save made after the clicks is in the file, so is
  // any delete they started.
  await editor.nameProject("Marker");
  await editor.keys("ctrl+s");
  await waitFor("the save in the store file", () => storedNames(storeFile).includes("Marker"));
  expect(storedNames(storeFile)).toEqual(["Birch", "Cedar", "Marker"]);
});
