// The project library: one list of project records under one key, in the desktop's
// key-value store file or in the browser's local storage. Changes run one after another,
// each reading and writing the whole list, so overlapping saves and deletes all land. A
// change that another program's save overtook is made again on the list as it now stands.
import type { ProjectRecord } from "../model/project";
import { failureText } from "../platform/messages";
import type { Store } from "../platform/store";
import { isDesktop, loadStoreService } from "../platform/services";
import { keptAsideText, tellOnce, unreachableText, unreadableText } from "./notices";

export const PROJECTS_KEY = "tindrel:projects";
export const PROJECTS_STORE_FILE = "tindrel-projects.json";

/** What the list shows for a project whose name is not text (a hand-edited library). */
export const UNNAMED_PROJECT = "(unnamed project)";

/** How often a change is made in all when another program keeps saving the library first. */
export const CHANGE_ATTEMPTS = 5;

/** How a failed change reports a store folder that another program held too long. */
export const LIBRARY_IN_USE = "the project library is in use by another program";

let projectStore: Store | null = null;

/** The desktop store, opened on first use; null in a browser. */
export async function getProjectStore(): Promise<Store | null> {
  if (!isDesktop()) return null;
  if (!projectStore) {
    const { load } = await loadStoreService();
    projectStore = await load(PROJECTS_STORE_FILE);
  }
  return projectStore;
}

/**
 * Where the library lives right now, and its stored value as it is there. A store file that
 * cannot be read lists as an empty library; the user is told once.
 */
async function readStored(): Promise<{ store: Store | null; value: unknown }> {
  const store = await getProjectStore();
  if (!store) return { store, value: localStorage.getItem(PROJECTS_KEY) };
  const { value, unreadable } = await store.read(PROJECTS_KEY);
  if (unreadable) tellOnce("unreadable", unreadableText(unreadable.file, unreadable.reason));
  return { store, value };
}

function isRecord(entry: unknown): entry is ProjectRecord {
  return typeof entry === "object" && entry !== null && !Array.isArray(entry);
}

/**
 * The entries of a stored value, records and anything else a hand edit put in the list;
 * throws when the value is not a list.
 */
function entriesOf(value: unknown, fromText: boolean): unknown[] {
  if (!value) return [];
  const list: unknown = fromText ? JSON.parse(value as string) : value;
  if (!Array.isArray(list)) throw new Error("The project library is not a list");
  return [...list]; // a change edits its own copy; the value it read stays as it was
}

/** The name of a record as the list shows it, whatever a hand edit made of it. */
export function projectLabel(record: ProjectRecord): string {
  const name: unknown = record.name;
  if (typeof name === "string") return name;
  if (typeof name === "number" || typeof name === "boolean") return String(name);
  return UNNAMED_PROJECT;
}

/** A stored value to keep under a key of its own. */
interface Aside {
  key: string;
  value: unknown;
}

/**
 * Where a change starts from: the store and the entries. A stored library that is damaged
 * comes back as an aside, to be kept under `asideKey` by the write, so that the change never
 * writes over what the user had. A library that cannot be reached at all fails the change.
 */
async function readForChange(asideKey: string): Promise<{ store: Store | null; entries: unknown[]; aside: Aside | null }> {
  const { store, value } = await readStored();
  try {
    return { store, entries: entriesOf(value, !store), aside: null };
  } catch (err) {
    console.error("Error listing projects:", err);
    return { store, entries: [], aside: { key: asideKey, value } };
  }
}

/**
 * Writes the whole list, the damaged value it replaces first. In the store both are written by
 * one save; a failed save leaves neither behind, as the store drops what it could not write.
 */
async function writeEntries(store: Store | null, entries: unknown[], aside: Aside | null): Promise<void> {
  if (!store) {
    if (aside) localStorage.setItem(aside.key, aside.value as string);
    localStorage.setItem(PROJECTS_KEY, JSON.stringify(entries));
    return;
  }
  if (aside) await store.set(aside.key, aside.value);
  await store.set(PROJECTS_KEY, entries);
  const { keptAside } = await store.save();
  if (keptAside) tellOnce("keptAside", keptAsideText(keptAside));
}

/** Whether another program saved the library since this change read it. */
function isConflict(failure: unknown): boolean {
  return failureText(failure).includes("changed by another program");
}

/** A failure as the user is told it: a store folder held by another program in plain words. */
function libraryFailure(failure: unknown): unknown {
  return failureText(failure).includes("is in use by another program") ? new Error(LIBRARY_IN_USE) : failure;
}

/** The library's records; empty when there is none or it cannot be read. */
export async function listProjects(): Promise<ProjectRecord[]> {
  let stored: { store: Store | null; value: unknown };
  try {
    stored = await readStored();
  } catch (err) {
    console.error("Error listing projects:", err);
    if (isDesktop()) tellOnce("unreachable", unreachableText(failureText(libraryFailure(err))));
    return [];
  }
  try {
    return entriesOf(stored.value, !stored.store).filter(isRecord);
  } catch (err) {
    console.error("Error listing projects:", err);
    return [];
  }
}

// Library changes wait for the one before them.
let changes: Promise<unknown> = Promise.resolve();
function inTurn<T>(change: () => Promise<T>): Promise<T> {
  const run = changes.then(change, change);
  changes = run.catch(() => undefined);
  return run;
}

/** Resolves once no library change is under way, counting those begun while it waits. */
export async function libraryIdle(): Promise<void> {
  let tail: Promise<unknown>;
  do {
    tail = changes;
    await tail;
  } while (tail !== changes);
}

// The desktop shell asks this before it closes the window, so a save in progress lands.
globalThis.tindrelLibraryIdle = libraryIdle;

export type ChangeResult = { ok: true } | { ok: false; failure: unknown };

/**
 * Runs one change of the list in turn. `edit` changes the entries in place and answers
 * whether there is anything to write. Entries that are not records stay where they are. When
 * another program saved the library in between, the change reads it again and makes its edit
 * there, up to CHANGE_ATTEMPTS times in all; any other failure ends it at once.
 */
function changeList(edit: (entries: unknown[]) => boolean, failurePrefix: string): Promise<ChangeResult> {
  return inTurn(async () => {
    // One key for every attempt: a damaged library is kept once, however often the change is made.
    const asideKey = `${PROJECTS_KEY}:damaged:${Date.now()}`;
    for (let attempt = 1; ; attempt++) {
      try {
        const { store, entries, aside } = await readForChange(asideKey);
        if (edit(entries)) await writeEntries(store, entries, aside);
        return { ok: true } as const;
      } catch (failure) {
        if (attempt < CHANGE_ATTEMPTS && isConflict(failure)) continue;
        console.error(failurePrefix, failure);
        return { ok: false, failure: libraryFailure(failure) } as const;
      }
    }
  });
}

/** Stores a record in place of the first one with its name or id, or at the end. */
export function putProjectResult(record: ProjectRecord): Promise<ChangeResult> {
  return changeList((entries) => {
    const at = entries.findIndex((p) => isRecord(p) && (p.name === record.name || p.id === record.id));
    if (at >= 0) entries[at] = record;
    else entries.push(record);
    return true;
  }, "Error saving project:");
}

export async function putProject(record: ProjectRecord): Promise<boolean> {
  return (await putProjectResult(record)).ok;
}

/** The first record whose id or name is the argument, or null. */
export async function findProject(idOrName: string): Promise<ProjectRecord | null> {
  try {
    const list = await listProjects();
    return list.find((p) => p.id === idOrName || p.name === idOrName) ?? null;
  } catch (err) {
    console.error("Error loading project:", err);
    return null;
  }
}

/** Removes every record whose id or name is the argument. */
export function removeProjectResult(idOrName: string): Promise<ChangeResult> {
  return changeList((entries) => {
    const kept = entries.filter((p) => !isRecord(p) || (p.id !== idOrName && p.name !== idOrName));
    if (kept.length === entries.length) return false;
    entries.splice(0, entries.length, ...kept);
    return true;
  }, "Error deleting project:");
}

export async function removeProject(idOrName: string): Promise<boolean> {
  return (await removeProjectResult(idOrName)).ok;
}

/** The first record with the same content as `listed`. */
function sameContent(listed: ProjectRecord): (entry: unknown) => boolean {
  const text = JSON.stringify(listed);
  return (entry) => isRecord(entry) && JSON.stringify(entry) === text;
}

/**
 * The stored record behind a row of the list, read afresh: by its id when it has one, else
 * by its whole content. Null when it is gone.
 */
export async function findListedProject(listed: ProjectRecord): Promise<ProjectRecord | null> {
  const id: unknown = listed.id;
  if (typeof id === "string") return findProject(id);
  return (await listProjects()).find(sameContent(listed)) ?? null;
}

/**
 * Removes the record behind a row of the list: with an id, as `removeProject` does; without
 * one, the first record equal to it and nothing else.
 */
export function removeListedProject(listed: ProjectRecord): Promise<ChangeResult> {
  const id: unknown = listed.id;
  if (typeof id === "string") return removeProjectResult(id);
  const matches = sameContent(listed);
  return changeList((entries) => {
    const at = entries.findIndex(matches);
    if (at >= 0) entries.splice(at, 1);
    return at >= 0;
  }, "Error deleting project:");
}
