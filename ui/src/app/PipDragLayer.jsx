const quietly = (work) => Promise.resolve().then(work).catch(() => undefined);

/**
 * The small picture-in-picture window's surface: dragging it moves the
 * window, a double click brings the window back.
 */
export default function PipDragLayer({ pip }) {
  return (
    <div
      className="pip-drag-layer"
      role="presentation"
      onMouseDown={(event) => {
        if (event.button === 0 && event.detail < 2) quietly(() => window.mpv.startDragging());
      }}
      onDoubleClick={() => pip.exitPip()}
    />
  );
}
