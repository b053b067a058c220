// Key-value store service: JSON stores kept in files of the application data directory.
import { invoke, Resource } from "./core";

/** A store file that is there but holds no JSON: its keys read as absent until a save. */
export interface UnreadableStore {
  file: string;
  reason: string;
  /** Names this occurrence: it changes each time the store finds a newly unreadable file. */
  since: number | null;
}

/** A key as the store answers it. */
export interface StoredValue<T = unknown> {
  /** Undefined when the key does not exist, or when it is `unchanged`. */
  value: T | undefined;
  exists: boolean;
  /** Names the key's value in this open store; null when the store gave none. */
  version: number | null;
  /** The key still holds the value of the version passed as `known`: no value was sent. */
  unchanged: boolean;
  /** Set when the store's file could not be read. */
  unreadable: UnreadableStore | null;
}

/** What a save did besides writing. */
export interface SaveOutcome {
  /** Where an unreadable store file was moved before the new one was written. */
  keptAside: string | null;
}

function field(note: unknown, name: string): unknown {
  return typeof note === "object" && note !== null ? (note as Record<string, unknown>)[name] : undefined;
}

function textField(note: unknown, name: string): string | null {
  const text = field(note, name);
  return typeof text === "string" ? text : null;
}

function integerField(note: unknown, name: string): number | null {
  const number = field(note, name);
  return Number.isInteger(number) ? (number as number) : null;
}

function unreadableOf(note: unknown): UnreadableStore | null {
  const file = textField(note, "unreadable");
  if (file === null) return null;
  return { file, reason: textField(note, "reason") ?? "", since: integerField(note, "unreadableSince") };
}

export class Store extends Resource {
  /**
   * The stored value with what the store says about it. With `known`, the version of a value
   * read before, the store sends no value while the key still holds that one.
   */
  async read<T = unknown>(key: string, known?: number): Promise<StoredValue<T>> {
    const args = known === undefined ? { rid: this.rid, key } : { rid: this.rid, key, known };
    const [value, exists, info] = await invoke<[T, boolean, unknown?]>("store_get", args);
    const unchanged = field(info, "unchanged") === true;
    return {
      value: exists && !unchanged ? value : undefined,
      exists,
      version: integerField(info, "version"),
      unchanged,
      unreadable: unreadableOf(info),
    };
  }

  /** The stored value, or undefined when the key does not exist. */
  async get<T = unknown>(key: string): Promise<T | undefined> {
    return (await this.read<T>(key)).value;
  }

  /**
   * Sets the key and answers its new version. With `version`, the version of the read the
   * value was made from, the set is refused (a failure beginning "store-conflict:") when the
   * key has changed since; a refused set drops every value of the store not yet saved.
   */
  async set(key: string, value: unknown, version?: number): Promise<{ version: number | null }> {
    const args = version === undefined ? { rid: this.rid, key, value } : { rid: this.rid, key, value, version };
    const answer = await invoke<unknown>("store_set", args);
    return { version: integerField(answer, "version") };
  }

  /**
   * Writes the store to its file. When it fails, the store drops every value not yet
   * written, so nothing of the failed change is written later.
   */
  async save(): Promise<SaveOutcome> {
    const answer = await invoke<unknown>("store_save", { rid: this.rid });
    return { keptAside: textField(answer, "keptAside") };
  }
}

/** Opens the store kept in `path` (relative to the application data directory). */
export async function load(path: string): Promise<Store> {
  const rid = await invoke<number>("store_load", { path });
  return new Store(rid);
}
