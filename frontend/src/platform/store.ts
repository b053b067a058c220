// Key-value store service: JSON stores kept in files of the application data directory.
import { invoke, Resource } from "./core";

export class Store extends Resource {
  /** The stored value, or undefined when the key does not exist. */
  async get<T = unknown>(key: string): Promise<T | undefined> {
    const [value, exists] = await invoke<[T, boolean]>("store_get", { rid: this.rid, key });
    return exists ? value : undefined;
  }

  async set(key: string, value: unknown): Promise<void> {
    await invoke("store_set", { rid: this.rid, key, value });
  }

  /** Writes the store to its file. */
  async save(): Promise<void> {
    await invoke("store_save", { rid: this.rid });
  }
}

/** Opens the store kept in `path` (relative to the application data directory). */
export async function load(path: string): Promise<Store> {
  const rid = await invoke<number>("store_load", { path });
  return new Store(rid);
}
