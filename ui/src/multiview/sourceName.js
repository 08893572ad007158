/** The name of the source `sourceId`, or null when it is unknown or cannot be read. */
export async function sourceNameOf(sourceId) {
  if (!sourceId) return null;
  try {
    const answer = await globalThis.window?.storage?.getSource?.(sourceId);
    return answer?.data?.name ?? null;
  } catch {
    return null;
  }
}
