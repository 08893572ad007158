const DEFAULT_SIZE = { width: 1920, height: 1080 };
const MIN_SIZE = { width: 400, height: 300 };

/**
 * The window's logical start size: the wanted size, scaled down to fit the
 * monitor (never up), and rounded down.
 */
export function fitStartupWindowSize(wanted, monitor) {
  const width = Number(wanted?.width) || DEFAULT_SIZE.width;
  const height = Number(wanted?.height) || DEFAULT_SIZE.height;
  if (!monitor?.width || !monitor?.height) return { width, height };
  const factor = Math.min(monitor.width / width, monitor.height / height, 1);
  // The epsilon keeps an exact fit from flooring one pixel short.
  const scaled = (value) => Math.floor(value * factor + 1e-9);
  return {
    width: Math.min(monitor.width, Math.max(MIN_SIZE.width, scaled(width))),
    height: Math.min(monitor.height, Math.max(MIN_SIZE.height, scaled(height))),
  };
}
