// Dialogs service: save and open dialogs and message boxes.
import { invoke } from "./core";

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface SaveDialogOptions {
  defaultPath?: string;
  filters?: FileFilter[];
}

export interface OpenDialogOptions {
  multiple?: boolean;
  filters?: FileFilter[];
}

export interface MessageOptions {
  title?: string;
  kind?: "info" | "warning" | "error";
}

/** The chosen path, or null when the user cancelled. */
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke("dialog_save_file", {
    options: { defaultPath: options.defaultPath, filters: options.filters ?? [] },
  });
}

/** The chosen path (a list of paths when `multiple`), or null when the user cancelled. */
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke("dialog_open_file", {
    options: { multiple: options.multiple ?? false, filters: options.filters ?? [], directory: false },
  });
}

/** Settles once the user has closed the box. */
export async function message(text: string, options: MessageOptions = {}): Promise<void> {
  await invoke("dialog_message_box", { message: text, title: options.title, kind: options.kind ?? "info" });
}
