// The project library: one list of project records under one key, in the desktop's
// key-value store file or in the browser's local storage. Changes run one after another,
// each reading and writing the whole list, so overlapping saves and deletes all land.
import type { ProjectRecord } from "../model/project";
import type { Store } from "../platform/store";
import { isDesktop, loadStoreService } from "../platform/services";

export const PROJECTS_KEY = "tindrel:projects";
export const PROJECTS_STORE_FILE = "tindrel-projects.json";

/** What the list shows for a project whose name is not text (a hand-edited library). */
export const UNNAMED_PROJECT = "(unnamed project)";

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

/** Where the library lives right now, and its stored value as it is there. */
async function readStored(): Promise<{ store: Store | null; value: unknown }> {
  const store = await getProjectStore();
  return { store, value: store ? await store.get(PROJECTS_KEY) : localStorage.getItem(PROJECTS_KEY) };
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

/**
 * Where a change starts from: the store, the stored value as it was, and its entries. A
 * stored library that is damaged is first set aside under a key of its own, so that the
 * change never writes over what the user had. A library that cannot be reached at all fails
 * the change.
 */
async function readForChange(): Promise<{ store: Store | null; before: unknown; entries: unknown[] }> {
  const { store, value } = await readStored();
  try {
    return { store, before: value, entries: entriesOf(value, !store) };
  } catch (err) {
    console.error("Error listing projects:", err);
    const asideKey = `${PROJECTS_KEY}:damaged:${Date.now()}`;
    if (store) await store.set(asideKey, value);
    else localStorage.setItem(asideKey, value as string);
    return { store, before: value, entries: [] };
  }
}

/**
 * Writes the whole list. When the store's file cannot be written, the store is given back the
 * value it had before, so that it never lists what its file does not hold.
 */
async function writeEntries(store: Store | null, entries: unknown[], before: unknown): Promise<void> {
  if (!store) {
    localStorage.setItem(PROJECTS_KEY, JSON.stringify(entries));
    return;
  }
  try {
    await store.set(PROJECTS_KEY, entries);
    await store.save();
  } catch (failure) {
    // A key that was missing is set to null, which lists as an empty library.
    await store.set(PROJECTS_KEY, before ?? null).catch((err: unknown) => {
      console.error("Error restoring the project library:", err);
    });
    throw failure;
  }
}

/** The library's records; empty when there is none or it cannot be read. */
export async function listProjects(): Promise<ProjectRecord[]> {
  try {
    const { store, value } = await readStored();
    return entriesOf(value, !store).filter(isRecord);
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
 * whether there is anything to write. Entries that are not records stay where they are.
 */
function changeList(edit: (entries: unknown[]) => boolean, failurePrefix: string): Promise<ChangeResult> {
  return inTurn(async () => {
    try {
      const { store, before, entries } = await readForChange();
      if (edit(entries)) await writeEntries(store, entries, before);
      return { ok: true } as const;
    } catch (failure) {
      console.error(failurePrefix, failure);
      return { ok: false, failure } as const;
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
