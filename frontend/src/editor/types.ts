// The editor root's state and operations, as the rest of the page sees them.
import type { Dispatch, RefObject, SetStateAction } from "react";
import type { OverlayPath, PixelGrid } from "../model/pixels";
import type { HistorySnapshot } from "../history/history";
import type { ProjectRecord } from "../model/project";
import type { CellRuns } from "../tools/raster";

type Setter<T> = Dispatch<SetStateAction<T>>;

export interface CurvePoint {
  x: number;
  y: number;
}

/** Every item of editor state with its setter. */
export interface EditorState {
  gridW: number;
  setGridW: Setter<number>;
  gridH: number;
  setGridH: Setter<number>;
  scale: number;
  setScale: Setter<number>;
  showGrid: boolean;
  setShowGrid: Setter<boolean>;
  fillShape: boolean;
  setFillShape: Setter<boolean>;
  pixels: PixelGrid;
  setPixels: Setter<PixelGrid>;
  overlayPaths: OverlayPath[];
  setOverlayPaths: Setter<OverlayPath[]>;
  tool: string;
  setTool: Setter<string>;
  color: string;
  setColor: Setter<string>;
  alpha: number;
  setAlpha: Setter<number>;
  accentWidth: number;
  setAccentWidth: Setter<number>;
  tempPreview: CellRuns | null;
  setTempPreview: Setter<CellRuns | null>;
  curveTemps: CurvePoint[];
  setCurveTemps: Setter<CurvePoint[]>;
  history: HistorySnapshot[];
  setHistory: Setter<HistorySnapshot[]>;
  future: HistorySnapshot[];
  setFuture: Setter<HistorySnapshot[]>;
  projectName: string;
  setProjectName: Setter<string>;
  /** The project library as last listed; null until the first listing has answered. */
  savedList: ProjectRecord[] | null;
  setSavedList: Setter<ProjectRecord[] | null>;
  darkMode: boolean;
  setDarkMode: Setter<boolean>;
  displayScale: number;
  setDisplayScale: Setter<number>;
}

/** The drawing, its size and its name as they stand at this moment. */
export interface CurrentDrawing {
  gridW: number;
  gridH: number;
  pixels: PixelGrid;
  overlayPaths: OverlayPath[];
  projectName: string;
}

export interface Editor extends EditorState {
  canvasRef: RefObject<HTMLCanvasElement | null>;
  canvasAreaRef: RefObject<HTMLDivElement | null>;
  /** Grows by one each time New, a load or an import replaces the drawing as a whole. */
  drawingSerial: number;
  /** The latest drawing, size and name, also when changed since the last render. */
  current: () => CurrentDrawing;
  /** Width and height setters for the size fields: they also start an empty drawing. */
  setGridWFromField: (w: number) => void;
  setGridHFromField: (h: number) => void;
  /** Replaces the whole drawing (load, import): size, cells, strokes, empty history. */
  replaceDrawing: (w: number, h: number, pixels: PixelGrid, overlayPaths: OverlayPath[]) => void;
  /** New: an empty grid of the current size, no strokes, empty history. */
  newDrawing: () => void;
  /** Tool button: sets the tool, clears the preview and the curve's stored points. */
  chooseTool: (id: string) => void;
  undo: () => void;
  redo: () => void;
  paintCells: (cells: unknown, erase?: boolean) => void;
  handlePointerDown: (e: React.PointerEvent<HTMLCanvasElement>) => void;
  handlePointerMove: (e: React.PointerEvent<HTMLCanvasElement>) => void;
  handlePointerUp: (e: React.PointerEvent<HTMLCanvasElement>) => void;
  handlePointerCancel: (e: React.PointerEvent<HTMLCanvasElement>) => void;
  handlePointerLeave: (e: React.PointerEvent<HTMLCanvasElement>) => void;
}
