import { Canvas } from "./canvas/Canvas";
import { steppedZoom } from "./editor/menuEvents";
import { useEditor } from "./editor/useEditor";
import { useMenuEvents } from "./editor/useMenuEvents";
import { useFileActions } from "./files/useFileActions";
import { ProjectPanel } from "./panels/ProjectPanel";
import { ToolPanel } from "./panels/ToolPanel";
import { tools } from "./tools/tools";
import { ErrorBoundary } from "./ui/ErrorBoundary";
import { PageFrame } from "./ui/PageFrame";

export default function App() {
  const editor = useEditor();
  const files = useFileActions(editor);
  useMenuEvents({
    newDrawing: editor.newDrawing,
    importFile: () => files.handleImportJSON(),
    saveProject: files.saveProject,
    exportImage: files.exportImage,
    exportSVG: files.exportSVG,
    exportJSON: files.exportJSON,
    exportHTMLSnippet: files.exportHTMLSnippet,
    undo: editor.undo,
    redo: editor.redo,
    zoomBy: (step) => editor.setScale((scale) => steppedZoom(scale, step)),
    toggleGrid: () => editor.setShowGrid((shown) => !shown),
    toggleDark: () => editor.setDarkMode((dark) => !dark),
  });
  const gridColor = editor.darkMode ? "rgba(255,255,255,0.22)" : "rgba(60,60,60,0.2)";

  return (
    <PageFrame
      darkMode={editor.darkMode}
      setDarkMode={editor.setDarkMode}
      canvasAreaRef={editor.canvasAreaRef}
      left={
        <ErrorBoundary area="The tool panel">
          <ToolPanel
            tools={tools}
            tool={editor.tool}
            setTool={editor.setTool}
            setTempPreview={editor.setTempPreview}
            setCurveTemps={editor.setCurveTemps}
            chooseTool={editor.chooseTool}
            scale={editor.scale}
            setScale={editor.setScale}
            showGrid={editor.showGrid}
            setShowGrid={editor.setShowGrid}
            fillShape={editor.fillShape}
            setFillShape={editor.setFillShape}
            color={editor.color}
            setColor={editor.setColor}
            alpha={editor.alpha}
            setAlpha={editor.setAlpha}
            accentWidth={editor.accentWidth}
            setAccentWidth={editor.setAccentWidth}
            undo={editor.undo}
            redo={editor.redo}
            darkMode={editor.darkMode}
          />
        </ErrorBoundary>
      }
      center={
        <ErrorBoundary area="The canvas" resetKey={editor.drawingSerial}>
          <Canvas
            ref={editor.canvasRef}
            gridW={editor.gridW}
            gridH={editor.gridH}
            scale={editor.displayScale}
            showGrid={editor.showGrid}
            gridColor={gridColor}
            pixels={editor.pixels}
            overlayPaths={editor.overlayPaths}
            tempPreview={editor.tempPreview}
            tool={editor.tool}
            color={editor.color}
            handlePointerDown={editor.handlePointerDown}
            handlePointerMove={editor.handlePointerMove}
            handlePointerUp={editor.handlePointerUp}
            handlePointerCancel={editor.handlePointerCancel}
            handlePointerLeave={editor.handlePointerLeave}
          />
        </ErrorBoundary>
      }
      right={
        <ErrorBoundary area="The project panel" resetKey={editor.savedList}>
          <ProjectPanel
            projectName={editor.projectName}
            setProjectName={editor.setProjectName}
            gridW={editor.gridW}
            gridH={editor.gridH}
            drawingSerial={editor.drawingSerial}
            setGridWFromField={editor.setGridWFromField}
            setGridHFromField={editor.setGridHFromField}
            saveProject={files.saveProject}
            newDrawing={editor.newDrawing}
            savedList={editor.savedList}
            loadProject={files.loadProject}
            deleteProject={files.deleteProject}
            exportImage={files.exportImage}
            exportSVG={files.exportSVG}
            exportJSON={files.exportJSON}
            exportHTMLSnippet={files.exportHTMLSnippet}
            handleImportJSON={files.handleImportJSON}
            darkMode={editor.darkMode}
          />
        </ErrorBoundary>
      }
    />
  );
}
