// File access service: write bytes to, and read text from, paths that a dialog returned.
import { invoke } from "./core";

/** Writes `data` as the file's whole content; the page passes no write options. */
export async function writeFile(path: string, data: Uint8Array): Promise<void> {
  await invoke("file_write_bytes", data, {
    headers: { path: encodeURIComponent(path), options: JSON.stringify({}) },
  });
}

/** The whole file as UTF-8 text: malformed bytes become U+FFFD, a leading byte-order mark is dropped. */
export async function readTextFile(path: string): Promise<string> {
  const raw = await invoke<unknown>("file_read_text", { path });
  return new TextDecoder("utf-8").decode(toBytes(raw));
}

function toBytes(raw: unknown): ArrayBuffer | ArrayBufferView {
  if (raw instanceof ArrayBuffer || ArrayBuffer.isView(raw)) return raw;
  if (Array.isArray(raw)) return Uint8Array.from(raw as number[]);
  throw new Error("file_read_text answered no bytes");
}
