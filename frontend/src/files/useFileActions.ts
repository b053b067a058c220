// The editor root's file and library operations: exports, import, save, load and delete.
// Each reads the editor as it stands when it runs (`editor.current()`), so a menu event that
// follows an undo or a New in the same task sees its result.
import type { Editor } from "../editor/types";
import { findListedProject, listProjects, projectLabel, putProjectResult, removeListedProject } from "../library/library";
import { copyOverlay, makeId } from "../model/pixels";
import type { ProjectRecord } from "../model/project";
import { failureText, openTextFile, saveBlob, saveDataUrl, showMessage } from "./bridge";
import {
  buildExportJSON,
  buildHTMLSnippet,
  buildRgbaBuffer,
  buildSVG,
  compositeOver,
  encodePng,
  strokeOverlay,
  type Drawing,
} from "./exporters";
import { parseProjectFile, readDrawing } from "./importer";

export interface FileActions {
  exportImage: (mime?: string, transparent?: boolean) => void;
  exportSVG: () => void;
  exportJSON: () => void;
  exportHTMLSnippet: () => void;
  handleImportJSON: (event?: { target: unknown }) => Promise<void>;
  saveProject: () => Promise<void>;
  /** Load and delete take a record as the list shows it. */
  loadProject: (listed: ProjectRecord) => Promise<void>;
  deleteProject: (listed: ProjectRecord) => Promise<void>;
}

export const IMPORT_FILTER = { name: "Tindrel Projects", extensions: ["tindrel", "json"] };

function canvasOf(w: number, h: number): [HTMLCanvasElement, CanvasRenderingContext2D] {
  const canvas = document.createElement("canvas");
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("No 2-D canvas context");
  return [canvas, ctx];
}

/**
 * PNG bytes from the cells' own RGBA buffer, so translucent cells keep their exact colour
 * (a canvas would premultiply them). Strokes are drawn by a canvas on a layer of their own and
 * laid over the buffer.
 */
function pngBytes(drawing: Drawing): Uint8Array {
  const rgba = buildRgbaBuffer(drawing, true);
  if (drawing.overlayPaths.length > 0) {
    const [, ctx] = canvasOf(drawing.w, drawing.h);
    strokeOverlay(ctx, drawing.overlayPaths);
    compositeOver(rgba, ctx.getImageData(0, 0, drawing.w, drawing.h).data);
  }
  return encodePng(drawing.w, drawing.h, rgba);
}

/** JPG keeps the canvas encoding: cells put on a canvas, strokes on top. */
function canvasDataUrl(drawing: Drawing, mime: string, transparent: boolean): string {
  const [canvas, ctx] = canvasOf(drawing.w, drawing.h);
  const image = ctx.createImageData(drawing.w, drawing.h);
  image.data.set(buildRgbaBuffer(drawing, transparent));
  ctx.putImageData(image, 0, 0);
  if (drawing.overlayPaths.length > 0) strokeOverlay(ctx, drawing.overlayPaths);
  return canvas.toDataURL(mime);
}

function fileListOf(event: { target: unknown } | undefined): FileList | null {
  const target = event?.target as { files?: unknown } | undefined;
  return target && typeof FileList !== "undefined" && target.files instanceof FileList ? target.files : null;
}

export function useFileActions(editor: Editor): FileActions {
  const currentDrawing = (): Drawing => {
    const now = editor.current();
    return { w: now.gridW, h: now.gridH, pixels: now.pixels, overlayPaths: now.overlayPaths };
  };

  const saveText = (text: string, type: string, name: string, filterName: string, ext: string) => {
    void saveBlob(new Blob([text], { type }), name, { filters: [{ name: filterName, extensions: [ext] }] });
  };

  const exportImage = (mime = "image/png", transparent = true) => {
    const ext = mime === "image/png" ? "png" : "jpg";
    const name = `mytindrel.${ext}`;
    const options = { filters: [{ name: ext.toUpperCase(), extensions: [ext] }] };
    const drawing = currentDrawing();
    if (mime === "image/png") {
      const bytes = pngBytes(drawing);
      void saveBlob(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: "image/png" }), name, options);
    } else {
      saveDataUrl(canvasDataUrl(drawing, mime, transparent), name, options).catch(() => {});
    }
  };

  const exportSVG = () => saveText(buildSVG(currentDrawing()), "image/svg+xml", "tindrel.svg", "SVG", "svg");
  const exportJSON = () =>
    saveText(buildExportJSON(currentDrawing()), "application/json", "tindrel.json", "JSON", "json");
  const exportHTMLSnippet = () =>
    saveText(buildHTMLSnippet(currentDrawing()), "text/html", "tindrel_snippet.html", "HTML", "html");

  const handleImportJSON = async (event?: { target: unknown }) => {
    let text: string;
    const files = fileListOf(event);
    if (files) {
      const file = files[0]; // taken now: the panel clears its input right after this call
      if (!file) return;
      try {
        text = await file.text();
      } catch {
        return; // an unreadable file leaves the editor as it was
      }
    } else {
      const opened = await openTextFile({ filters: [IMPORT_FILTER] });
      if (!opened) return;
      text = opened.content;
    }
    try {
      const doc = parseProjectFile(text);
      if (!doc) {
        await showMessage("Import Error", "Invalid project file format");
        return;
      }
      editor.replaceDrawing(doc.w, doc.h, doc.pixels, doc.overlayPaths);
    } catch (err) {
      await showMessage("Import Error", "Failed to import file: " + failureText(err));
    }
  };

  const saveProject = async () => {
    const now = editor.current();
    // Cells are never changed in place, so the grid needs no copy; the strokes do.
    const record: ProjectRecord = {
      id: makeId(),
      name: now.projectName,
      updated: Date.now(),
      gridW: now.gridW,
      gridH: now.gridH,
      pixels: now.pixels,
      overlayPaths: copyOverlay(now.overlayPaths),
    };
    const result = await putProjectResult(record);
    editor.setSavedList(await listProjects());
    if (!result.ok) await showMessage("Save Error", "Failed to save project: " + failureText(result.failure));
  };

  const loadProject = async (listed: ProjectRecord) => {
    const record = await findListedProject(listed);
    if (!record) return;
    let doc;
    try {
      doc = readDrawing(record);
    } catch (err) {
      // The stored record stays as it is: the user may still want it, or repair it by hand.
      console.error("Error loading project:", err);
      await showMessage("Open Error", "Failed to load project: " + failureText(err));
      return;
    }
    editor.setProjectName(projectLabel(record));
    editor.replaceDrawing(doc.w, doc.h, doc.pixels, doc.overlayPaths);
  };

  const deleteProject = async (listed: ProjectRecord) => {
    const result = await removeListedProject(listed);
    editor.setSavedList(await listProjects());
    if (!result.ok) await showMessage("Delete Error", "Failed to delete project: " + failureText(result.failure));
  };

  return { exportImage, exportSVG, exportJSON, exportHTMLSnippet, handleImportJSON, saveProject, loadProject, deleteProject };
}
