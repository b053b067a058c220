// The page's one road to files and message boxes: the shell's dialogs and file access on the
// desktop, a download link, a file input and the alert box in a browser. Every operation asks
// `isDesktop` anew, and none of them rejects (except `saveDataUrl` for an unreadable URL).
import type { FileFilter } from "../platform/dialog";
import { failureText, showMessage } from "../platform/messages";
import { isDesktop, loadDialogService, loadFileService } from "../platform/services";

export { failureText, showMessage };

export interface SaveOptions {
  filters?: FileFilter[];
}

export interface OpenOptions {
  multiple?: boolean;
  filters?: FileFilter[];
}

export interface OpenedFile {
  /** Full path on the desktop; the file's name in a browser. */
  path: string;
  content: string;
}

export interface DialogApi {
  save: typeof import("../platform/dialog").save;
  open: typeof import("../platform/dialog").open;
  message: typeof import("../platform/dialog").message;
}

export interface FsApi {
  writeFile: typeof import("../platform/fs").writeFile;
  readTextFile: typeof import("../platform/fs").readTextFile;
}

let dialogApi: DialogApi | null = null;
let fsApi: FsApi | null = null;

/** The desktop service operations, loaded on first use; null outside the desktop. */
export async function loadDesktopApis(): Promise<{ dialog: DialogApi; fs: FsApi } | null> {
  if (!isDesktop()) return null;
  if (!dialogApi || !fsApi) {
    const { save, open, message } = await loadDialogService();
    const { writeFile, readTextFile } = await loadFileService();
    dialogApi = { save, open, message };
    fsApi = { writeFile, readTextFile };
  }
  return { dialog: dialogApi, fs: fsApi };
}

async function desktopApis() {
  const apis = await loadDesktopApis();
  if (!apis) throw new Error("The desktop services are not available");
  return apis;
}

/** True when the file was written or the download started; false when cancelled or failed. */
export async function saveBlob(data: Blob, defaultName: string, options: SaveOptions = {}): Promise<boolean> {
  if (isDesktop()) {
    try {
      const { dialog, fs } = await desktopApis();
      const path = await dialog.save({ defaultPath: defaultName, filters: options.filters ?? [] });
      if (!path) return false;
      await fs.writeFile(path, new Uint8Array(await data.arrayBuffer()));
      return true;
    } catch (err) {
      console.error("Desktop save error:", err);
      await showMessage("Save Error", "Failed to save file: " + failureText(err));
      return false;
    }
  }
  try {
    const url = URL.createObjectURL(data);
    const link = document.createElement("a");
    link.href = url;
    link.download = defaultName;
    link.click();
    setTimeout(() => URL.revokeObjectURL(url), 100);
    return true;
  } catch (err) {
    console.error("Web save error:", err);
    return false;
  }
}

/** Saves the data of a data URL; rejects only when the URL cannot be read. */
export async function saveDataUrl(dataUrl: string, defaultName: string, options: SaveOptions = {}): Promise<boolean> {
  const data = await (await fetch(dataUrl)).blob();
  return saveBlob(data, defaultName, options);
}

/** The chosen file's text, or null when nothing was chosen (or the desktop road failed). */
export async function openTextFile(options: OpenOptions = {}): Promise<OpenedFile | null> {
  if (isDesktop()) {
    try {
      const { dialog, fs } = await desktopApis();
      const answer = await dialog.open({ multiple: options.multiple ?? false, filters: options.filters ?? [] });
      const path = Array.isArray(answer) ? answer[0] : answer;
      if (!path) return null;
      return { path, content: await fs.readTextFile(path) };
    } catch (err) {
      console.error("Desktop open error:", err);
      await showMessage("Open Error", "Failed to open file: " + failureText(err));
      return null;
    }
  }
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.multiple = options.multiple ?? false;
    const accept = (options.filters ?? []).flatMap((f) => f.extensions.map((ext) => "." + ext));
    if (accept.length > 0) input.accept = accept.join(",");
    input.addEventListener("change", () => {
      const file = input.files?.[0];
      if (!file) return resolve(null);
      file.text().then(
        (content) => resolve({ path: file.name, content }),
        () => resolve(null),
      );
    });
    // A dismissed picker answers null where the engine reports it.
    input.addEventListener("cancel", () => resolve(null));
    input.click();
  });
}
