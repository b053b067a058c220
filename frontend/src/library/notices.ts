// What the page tells the user about the project library as a whole: a store file that could
// not be read, where such a file was kept when a save replaced it, and a library that could not
// be reached at all. An unreadable file is told once for each time the store finds one, where
// a file was kept at each save that kept one, a library out of reach once while the page
// lives. Nobody waits for the box to be closed: a library change must not stand still behind it.
import { showMessage } from "../platform/messages";

export const NOTICE_TITLE = "Project Library";

export type NoticeKind = "unreadable" | "unreachable";

export function unreadableText(file: string, reason: string): string {
  return (
    `The project library "${file}" could not be read (${reason}). It is left as it is: ` +
    "the next save keeps it under a new name and starts a new library."
  );
}

export function keptAsideText(path: string): string {
  return `The project library that could not be read was kept as "${path}". A new library was started.`;
}

export function unreachableText(failure: string): string {
  return `The project library could not be read: ${failure}`;
}

/** Shows the notice; answers at once. */
export function tell(text: string): void {
  showMessage(NOTICE_TITLE, text).catch((err: unknown) => console.error("Error showing a library notice:", err));
}

const told = new Map<NoticeKind, unknown>();

/** Shows the notice unless this occurrence of its kind was the last one told. */
export function tellOnce(kind: NoticeKind, occurrence: unknown, text: string): void {
  if (told.has(kind) && told.get(kind) === occurrence) return;
  told.set(kind, occurrence);
  tell(text);
}
