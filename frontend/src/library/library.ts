// The project library: one list of project records under one key, in the desktop's
// key-value store file or in the browser's local storage. Changes run one after another,
// each reading and writing the whole list, so overlapping saves and deletes all land. A change
// writes over the version of the list it read; when another program (or another page on the
// same store) changed the list since, the change is made again on the list as it now stands.
import type { ProjectRecord } from "../model/project";
import { failureText } from "../platform/messages";
import type { Store } from "../platform/store";
import { isDesktop, loadStoreService } from "../platform/services";
import { keptAsideText, tell, tellOnce, unreachableText, unreadableText } from "./notices";

export const PROJECTS_KEY = "tindrel:projects";
export const PROJECTS_STORE_FILE = "tindrel-projects.json";

/** What the list shows for a project whose name is not text (a hand-edited library). */
export const UNNAMED_PROJECT = "(unnamed project)";

/** How often a change is made in all when another program keeps saving the library first. */
export const CHANGE_ATTEMPTS = 5;

/** How a failed change reports a store folder that another program held too long. */
export const LIBRARY_IN_USE = "the project library is in use by another program";

/**
 * How a change that another program overtook on every attempt is told: nothing of it was
 * written, and the user may simply do it again.
 */
export const LIBRARY_CHANGED = "another program changed the project library at the same moment; nothing was written; try again";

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
 * The list last parsed from the store, with the version of the store's value it came from.
 * Nobody edits it: a change edits a copy, and records are never changed in place.
 */
interface Listing {
  store: Store;
  version: number;
  entries: readonly unknown[];
}
let listing: Listing | null = null;

/** What a read found: the list and the version it was read at (null in a browser). */
type Read = { store: Store | null; version: number | null } & (
  | { entries: readonly unknown[] }
  | { damaged: unknown; failure: unknown } // a stored value that is no list
);

/**
 * The entries of a stored value, records and anything else a hand edit put in the list;
 * throws when the value is not a list.
 */
function entriesOf(value: unknown, fromText: boolean): readonly unknown[] {
  if (!value) return [];
  const list: unknown = fromText ? JSON.parse(value as string) : value;
  if (!Array.isArray(list)) throw new Error("The project library is not a list");
  return Object.freeze(list);
}

function parsed(store: Store | null, version: number | null, value: unknown): Read {
  try {
    return { store, version, entries: entriesOf(value, !store) };
  } catch (failure) {
    return { store, version, damaged: value, failure };
  }
}

/**
 * The library where it lives right now. The store sends the list only when it differs from the
 * one parsed last. A store file that cannot be read lists as an empty library; the user is
 * told each time the store finds such a file.
 */
async function readStored(): Promise<Read> {
  const store = await getProjectStore();
  if (!store) return parsed(null, null, localStorage.getItem(PROJECTS_KEY));
  const cached = listing?.store === store ? listing : null;
  const read = await store.read(PROJECTS_KEY, cached?.version);
  const { unreadable } = read;
  if (unreadable) tellOnce("unreadable", unreadable.since, unreadableText(unreadable.file, unreadable.reason));
  if (read.unchanged && cached) return { store, version: cached.version, entries: cached.entries };
  const result = parsed(store, read.version, read.value);
  if ("entries" in result && read.version !== null) listing = { store, version: read.version, entries: result.entries };
  return result;
}

function isRecord(entry: unknown): entry is ProjectRecord {
  return typeof entry === "object" && entry !== null && !Array.isArray(entry);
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

/** Where a change starts from: its read, and a copy of the entries to edit. */
interface ChangeStart {
  read: Read;
  entries: unknown[];
  aside: Aside | null;
}

/**
 * Reads the library for a change. A stored library that is damaged comes back as an aside,
 * to be kept under `asideKey` by the write, so that the change never writes over what the user
 * had. A library that cannot be reached at all fails the change.
 */
async function readForChange(asideKey: string): Promise<ChangeStart> {
  const read = await readStored();
  if ("entries" in read) return { read, entries: [...read.entries], aside: null };
  console.error("Error listing projects:", read.failure);
  return { read, entries: [], aside: { key: asideKey, value: read.damaged } };
}

/**
 * Writes the whole list over the version it was read at, the damaged value it replaces beside
 * it. In the store both are written by one save. A refused set or a failed save leaves nothing
 * of the change behind: the store drops every value it has not written.
 */
async function writeEntries({ read, entries, aside }: ChangeStart): Promise<void> {
  const { store } = read;
  if (!store) {
    if (aside) localStorage.setItem(aside.key, aside.value as string);
    localStorage.setItem(PROJECTS_KEY, JSON.stringify(entries));
    return;
  }
  const { version } = await store.set(PROJECTS_KEY, entries, read.version ?? undefined);
  if (aside) await store.set(aside.key, aside.value);
  const { keptAside } = await store.save();
  if (keptAside) tell(keptAsideText(keptAside));
  if (version !== null) listing = { store, version, entries: Object.freeze(entries) };
}

/** Whether the store refused a change because the library changed since the change read it. */
function isConflict(failure: unknown): boolean {
  return failureText(failure).startsWith("store-conflict:");
}

/** A failure as the user is told it: a store folder held by another program in plain words. */
function libraryFailure(failure: unknown): unknown {
  return failureText(failure).startsWith("store-busy:") ? new Error(LIBRARY_IN_USE) : failure;
}

/** The library's records; empty when there is none or it cannot be read. */
export async function listProjects(): Promise<ProjectRecord[]> {
  let read: Read;
  try {
    read = await readStored();
  } catch (err) {
    console.error("Error listing projects:", err);
    if (isDesktop()) tellOnce("unreachable", true, unreachableText(failureText(libraryFailure(err))));
    return [];
  }
  return recordsOf(read);
}

/** The records of a read; empty, after a console entry, when its value is no list. */
function recordsOf(read: Read): ProjectRecord[] {
  if ("entries" in read) return read.entries.filter(isRecord);
  console.error("Error listing projects:", read.failure);
  return [];
}

/**
 * In a browser, the library's records read at once, so that the first picture of the page
 * already lists them; null on the desktop, whose store answers later.
 */
export function listProjectsAtOnce(): ProjectRecord[] | null {
  if (isDesktop()) return null;
  try {
    return recordsOf(parsed(null, null, localStorage.getItem(PROJECTS_KEY)));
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
async function libraryIdle(): Promise<void> {
  let tail: Promise<unknown>;
  do {
    tail = changes;
    await tail;
  } while (tail !== changes);
}

/** A change that failed, as a close check reports it. */
interface FailedChange {
  name: string;
  reason: string;
}

/** The failures seen by each close check under way. */
const closeChecks = new Set<FailedChange[]>();

/**
 * Waits until no library change is under way and answers, as JSON text, whether the window
 * may close: `{"close": true}`, or `{"close": false, "unsaved": [names], "reason": text}` when
 * a change under way or waiting when the check began, or begun while it waited, failed.
 */
export async function libraryCloseCheck(): Promise<string> {
  const failed: FailedChange[] = [];
  closeChecks.add(failed);
  try {
    await libraryIdle();
  } finally {
    closeChecks.delete(failed);
  }
  if (failed.length === 0) return JSON.stringify({ close: true });
  const unsaved = [...new Set(failed.map((f) => f.name))];
  return JSON.stringify({ close: false, unsaved, reason: failed[0]!.reason });
}

// The desktop shell asks this before it closes the window, so a save in progress lands.
globalThis.tindrelLibraryCloseCheck = libraryCloseCheck;

export type ChangeResult = { ok: true } | { ok: false; failure: unknown };

/**
 * Runs one change of the project named `name` in turn. `edit` changes the entries in place and
 * answers whether there is anything to write. Entries that are not records stay where they
 * are. When another program changed the library since this change read it, the change reads
 * it again and makes its edit there, up to CHANGE_ATTEMPTS times in all; any other failure
 * ends it at once.
 */
function changeList(name: string, edit: (entries: unknown[]) => boolean, failurePrefix: string): Promise<ChangeResult> {
  return inTurn(async () => {
    // One key for every attempt: a damaged library is kept once, however often the change is made.
    const asideKey = `${PROJECTS_KEY}:damaged:${Date.now()}`;
    for (let attempt = 1; ; attempt++) {
      try {
        const start = await readForChange(asideKey);
        if (edit(start.entries)) await writeEntries(start);
        return { ok: true } as const;
      } catch (failure) {
        const conflict = isConflict(failure);
        if (conflict && attempt < CHANGE_ATTEMPTS) continue;
        console.error(failurePrefix, failure);
        const told = conflict ? new Error(LIBRARY_CHANGED) : libraryFailure(failure);
        for (const failed of closeChecks) failed.push({ name, reason: failureText(told) });
        return { ok: false, failure: told } as const;
      }
    }
  });
}

/** Stores a record in place of the first one with its name or id, or at the end. */
export function putProjectResult(record: ProjectRecord): Promise<ChangeResult> {
  return changeList(projectLabel(record), (entries) => {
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

/** Removes every record whose id or name is the argument; `name` names the change. */
export function removeProjectResult(idOrName: string, name = idOrName): Promise<ChangeResult> {
  return changeList(name, (entries) => {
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
  if (typeof id === "string") return removeProjectResult(id, projectLabel(listed));
  const matches = sameContent(listed);
  return changeList(projectLabel(listed), (entries) => {
    const at = entries.findIndex(matches);
    if (at >= 0) entries.splice(at, 1);
    return at >= 0;
  }, "Error deleting project:");
}
