// Key-value store service: JSON stores kept in files of the application data directory.
import { invoke, Resource } from "./core";

/** A store file that is there but holds no JSON: its keys read as absent until a save. */
export interface UnreadableStore {
  file: string;
  reason: string;
}

/** A key as the store answers it. */
export interface StoredValue<T = unknown> {
  /** Undefined when the key does not exist. */
  value: T | undefined;
  /** Set when the store's file could not be read. */
  unreadable: UnreadableStore | null;
}

/** What a save did besides writing. */
export interface SaveOutcome {
  /** Where an unreadable store file was moved before the new one was written. */
  keptAside: string | null;
}

function textField(note: unknown, field: string): string | null {
  if (typeof note !== "object" || note === null) return null;
  const text: unknown = (note as Record<string, unknown>)[field];
  return typeof text === "string" ? text : null;
}

function unreadableOf(note: unknown): UnreadableStore | null {
  const file = textField(note, "unreadable");
  return file === null ? null : { file, reason: textField(note, "reason") ?? "" };
}

export class Store extends Resource {
  /** The stored value with what the store says about its file. */
  async read<T = unknown>(key: string): Promise<StoredValue<T>> {
    const [value, exists, note] = await invoke<[T, boolean, unknown?]>("store_get", { rid: this.rid, key });
    return { value: exists ? value : undefined, unreadable: unreadableOf(note) };
  }

  /** The stored value, or undefined when the key does not exist. */
  async get<T = unknown>(key: string): Promise<T | undefined> {
    return (await this.read<T>(key)).value;
  }

  /**
   * Fails when the key's value in the file changed since this program last read it; the
   * value is then not set.
   */
  async set(key: string, value: unknown): Promise<void> {
    await invoke("store_set", { rid: this.rid, key, value });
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
