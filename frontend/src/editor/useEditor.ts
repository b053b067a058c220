// The editor root's state, references, effects and operations.
import { useEffect, useLayoutEffect, useRef, useState, type PointerEvent } from "react";
import { fittedScale, availableFromWindow } from "../canvas/fit";
import * as historyModel from "../history/history";
import type { HistorySnapshot } from "../history/history";
import { listProjects, listProjectsAtOnce } from "../library/library";
import { writeCells } from "../model/paint";
import type { ProjectRecord } from "../model/project";
import { hexToRgba, makeEmpty, makeId, type OverlayPath, type PixelGrid } from "../model/pixels";
import { isDesktop } from "../platform/services";
import { testSignal } from "../platform/testSignal";
import type { CellRuns } from "../tools/raster";
import { toolBehaviours, type Point, type ToolContext } from "../tools/tools";
import { cellAt } from "./cellFromEvent";
import type { CurrentDrawing, CurvePoint, Editor } from "./types";
import { useLatestState } from "./useLatestState";

type CanvasPointerEvent = PointerEvent<HTMLCanvasElement>;

const INITIAL_SIZE = 40;

function capturePointer(e: CanvasPointerEvent) {
  try {
    e.currentTarget?.setPointerCapture?.(e.pointerId);
  } catch {
    // A pointer that cannot be captured still draws while it stays over the canvas.
  }
}

function releasePointer(e: CanvasPointerEvent) {
  try {
    e.currentTarget?.releasePointerCapture?.(e.pointerId);
  } catch {
    // Nothing to release.
  }
}

export function useEditor(): Editor {
  const [gridW, setGridW, gridWRef] = useLatestState(() => INITIAL_SIZE);
  const [gridH, setGridH, gridHRef] = useLatestState(() => INITIAL_SIZE);
  const [scale, setScale] = useState(40);
  const [showGrid, setShowGrid] = useState(true);
  const [fillShape, setFillShape] = useState(false);
  const [pixels, setPixels, pixelsRef] = useLatestState<PixelGrid>(() => makeEmpty(INITIAL_SIZE, INITIAL_SIZE));
  const [overlayPaths, setOverlayPaths, overlayRef] = useLatestState<OverlayPath[]>(() => []);
  const [tool, setTool] = useState("stamp");
  const [color, setColor] = useState("#ff66cc");
  const [alpha, setAlpha] = useState(1);
  const [accentWidth, setAccentWidth] = useState(1);
  const [tempPreview, setTempPreview] = useState<CellRuns | null>(null);
  const [curveTemps, setCurveTemps] = useState<CurvePoint[]>([]);
  const [history, setHistory, historyRef] = useLatestState<HistorySnapshot[]>(() => []);
  const [future, setFuture, futureRef] = useLatestState<HistorySnapshot[]>(() => []);
  const [projectName, setProjectName, projectNameRef] = useLatestState(() => "My Ziror Eze");
  // Null until the first listing of the project library has answered: a browser's is read at
  // once, the desktop's store answers later.
  const [savedList, setSavedList] = useState<ProjectRecord[] | null>(listProjectsAtOnce);
  const [darkMode, setDarkMode] = useState(true);
  // One pixel a cell until the first fit, which comes before the first paint: the canvas
  // laid out and drawn before it is then as small as it can be.
  const [displayScale, setDisplayScale] = useState(1);
  /** Counts the drawings replaced as a whole by New, a load or an import. */
  const [drawingSerial, setDrawingSerial] = useState(0);

  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const canvasAreaRef = useRef<HTMLDivElement | null>(null);
  const drawingRef = useRef(false);
  const pointerIdRef = useRef<number | null>(null);
  const startCellRef = useRef<Point | null>(null);
  /** Set by the size fields, so that only their changes start an empty drawing. */
  const sizeChangedByFieldRef = useRef(false);

  // The first listing of the desktop's project library.
  useEffect(() => {
    if (!isDesktop()) return;
    let current = true;
    testSignal("library listing");
    void listProjects().then((list) => {
      testSignal("library listed");
      if (current) setSavedList(list);
    });
    return () => {
      current = false;
    };
  }, []);

  // A size typed into the Width or Height field starts an empty drawing of that size.
  useEffect(() => {
    if (!sizeChangedByFieldRef.current) return;
    sizeChangedByFieldRef.current = false;
    setPixels(makeEmpty(gridW, gridH));
    setOverlayPaths([]);
    setHistory([]);
    setFuture([]);
  }, [gridW, gridH, setPixels, setOverlayPaths, setHistory, setFuture]);

  // Fit the displayed zoom to the canvas column, now and on every window resize. It runs
  // before the browser paints, so the first picture already shows the fitted canvas.
  useLayoutEffect(() => {
    const fit = () => {
      const area = canvasAreaRef.current;
      const avail = area
        ? { availW: area.clientWidth, availH: area.clientHeight }
        : availableFromWindow(window.innerWidth, window.innerHeight, isDesktop());
      setDisplayScale(fittedScale({ ...avail, gridW, gridH, scale }));
    };
    fit();
    window.addEventListener("resize", fit);
    return () => window.removeEventListener("resize", fit);
  }, [scale, gridW, gridH]);

  const drawing = (): historyModel.Drawing => ({ pixels: pixelsRef.current, overlayPaths: overlayRef.current });
  const stacks = (): historyModel.Stacks => ({ history: historyRef.current, future: futureRef.current });

  const applyHistory = (result: { stacks: historyModel.Stacks; drawing: historyModel.Drawing } | null) => {
    if (!result) return;
    setHistory(result.stacks.history);
    setFuture(result.stacks.future);
    setPixels(result.drawing.pixels);
    setOverlayPaths(result.drawing.overlayPaths);
  };

  const pushHistory = () => {
    const next = historyModel.pushHistory(stacks(), drawing());
    setHistory(next.history);
    setFuture(next.future);
  };
  const undo = () => applyHistory(historyModel.undo(stacks(), drawing()));
  const redo = () => applyHistory(historyModel.redo(stacks(), drawing()));

  const paintCells = (cells: unknown, erase = false) => {
    if (!Array.isArray(cells) || cells.length === 0) return;
    const value = erase ? null : hexToRgba(color, alpha);
    setPixels((latest) => writeCells(latest, cells, value, gridW, gridH));
  };

  const cellFromEvent = (e: CanvasPointerEvent): Point => {
    const el = e.currentTarget ?? canvasRef.current;
    if (!gridW || !gridH || !el) return { x: 0, y: 0 };
    const rect = el.getBoundingClientRect();
    let x = e.nativeEvent.offsetX;
    let y = e.nativeEvent.offsetY;
    if (!Number.isFinite(x) || !Number.isFinite(y)) {
      x = e.clientX - rect.left;
      y = e.clientY - rect.top;
    }
    return cellAt({ x, y, width: rect.width, height: rect.height, gridW, gridH, displayScale });
  };

  const toolContext = (cell: Point): ToolContext => ({
    cell,
    start: startCellRef.current ?? cell,
    moveStart: (to) => {
      startCellRef.current = to;
    },
    paint: paintCells,
    preview: setTempPreview,
    fillShape,
    curveTemps,
    setCurveTemps,
    startStroke: (at) =>
      setOverlayPaths((paths) => [
        ...paths,
        { id: makeId(), points: [{ x: at.x, y: at.y }], color: hexToRgba(color, alpha), width: accentWidth },
      ]),
    extendStroke: (at) => {
      const paths = overlayRef.current;
      const last = paths[paths.length - 1];
      if (!last) return;
      // The stroke being drawn grows in place; the new list makes the view redraw.
      last.points.push({ x: at.x, y: at.y });
      setOverlayPaths([...paths]);
    },
  });

  const endGesture = (e: CanvasPointerEvent) => {
    releasePointer(e);
    drawingRef.current = false;
    pointerIdRef.current = null;
  };

  const handlePointerDown = (e: CanvasPointerEvent) => {
    if (e.pointerType === "mouse" && e.button !== 0) return;
    e.preventDefault();
    if (pointerIdRef.current !== null && pointerIdRef.current !== e.pointerId) return;
    pointerIdRef.current = e.pointerId;
    drawingRef.current = true;
    capturePointer(e);
    const cell = cellFromEvent(e);
    startCellRef.current = cell;
    pushHistory();
    toolBehaviours[tool]?.press?.(toolContext(cell));
  };

  const handlePointerMove = (e: CanvasPointerEvent) => {
    if (!drawingRef.current || e.pointerId !== pointerIdRef.current) return;
    toolBehaviours[tool]?.move?.(toolContext(cellFromEvent(e)));
  };

  const handlePointerUp = (e: CanvasPointerEvent) => {
    if (pointerIdRef.current === null || e.pointerId !== pointerIdRef.current) return;
    e.preventDefault();
    const cell = cellFromEvent(e);
    endGesture(e);
    toolBehaviours[tool]?.release?.(toolContext(cell));
    setTempPreview(null);
    startCellRef.current = null;
  };

  const handlePointerCancel = (e: CanvasPointerEvent) => {
    if (pointerIdRef.current === null || e.pointerId !== pointerIdRef.current) return;
    endGesture(e);
    setTempPreview(null);
    startCellRef.current = null;
  };

  const handlePointerLeave = (e: CanvasPointerEvent) => {
    if (!drawingRef.current) return;
    handlePointerCancel(e);
  };

  const setGridWFromField = (w: number) => {
    if (w === gridWRef.current) return;
    sizeChangedByFieldRef.current = true;
    setGridW(w);
  };
  const setGridHFromField = (h: number) => {
    if (h === gridHRef.current) return;
    sizeChangedByFieldRef.current = true;
    setGridH(h);
  };

  // Operations below run from buttons and menu events alike, possibly several in one task
  // before any render: each reads the editor as it stands right now, never a render's copy.
  const current = (): CurrentDrawing => ({
    gridW: gridWRef.current,
    gridH: gridHRef.current,
    pixels: pixelsRef.current,
    overlayPaths: overlayRef.current,
    projectName: projectNameRef.current,
  });

  const replaceDrawing = (w: number, h: number, grid: PixelGrid, overlay: OverlayPath[]) => {
    setGridW(w);
    setGridH(h);
    setPixels(grid);
    setOverlayPaths(overlay);
    setHistory([]);
    setFuture([]);
    setDrawingSerial((n) => n + 1);
  };

  const newDrawing = () => {
    setPixels(makeEmpty(gridWRef.current, gridHRef.current));
    setOverlayPaths([]);
    setHistory([]);
    setFuture([]);
    setDrawingSerial((n) => n + 1);
  };

  const chooseTool = (id: string) => {
    setTool(id);
    setTempPreview(null);
    setCurveTemps([]);
  };

  return {
    gridW, setGridW, gridH, setGridH, scale, setScale, showGrid, setShowGrid, fillShape, setFillShape,
    pixels, setPixels, overlayPaths, setOverlayPaths, tool, setTool, color, setColor, alpha, setAlpha,
    accentWidth, setAccentWidth, tempPreview, setTempPreview, curveTemps, setCurveTemps,
    history, setHistory, future, setFuture, projectName, setProjectName, savedList, setSavedList,
    darkMode, setDarkMode, displayScale, setDisplayScale, drawingSerial,
    canvasRef, canvasAreaRef,
    current, setGridWFromField, setGridHFromField, replaceDrawing, newDrawing, chooseTool,
    undo, redo, paintCells,
    handlePointerDown, handlePointerMove, handlePointerUp, handlePointerCancel, handlePointerLeave,
  };
}
