import { Canvas } from "./canvas/Canvas";
import { useEditor } from "./editor/useEditor";
import { PageFrame } from "./ui/PageFrame";

export default function App() {
  const editor = useEditor();
  const gridColor = editor.darkMode ? "rgba(255,255,255,0.22)" : "rgba(60,60,60,0.2)";

  return (
    <PageFrame
      darkMode={editor.darkMode}
      setDarkMode={editor.setDarkMode}
      canvasAreaRef={editor.canvasAreaRef}
      left={null /* tool panel */}
      center={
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
      }
      right={null /* project panel */}
    />
  );
}
