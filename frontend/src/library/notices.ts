// What the page tells the user about the project library as a whole: a store file that could
// not be read, where such a file was kept when a save replaced it, and a library that could not
// be reached at all. Each kind is told once while the page lives, and nobody waits for the box
// to be closed: a library change must not stand still behind it.
import { showMessage } from "../platform/messages";

export const NOTICE_TITLE = "Project Library";

export type NoticeKind = "unreadable" | "keptAside" | "unreachable";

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

const told = new Set<NoticeKind>();

/** Shows the notice unless one of its kind was shown before; answers at once. */
export function tellOnce(kind: NoticeKind, text: string): void {
  if (told.has(kind)) return;
  told.add(kind);
  showMessage(NOTICE_TITLE, text).catch((err: unknown) => console.error("Error showing a library notice:", err));
}
