/** A download's progress from the updater's events: percent stays 0 until a known total or "Finished". */
export function createDownloadProgress(onPercent) {
  let total = 0;
  let received = 0;
  return (event) => {
    const name = event?.event;
    if (name === 'Started') total = Number(event.data?.contentLength) || 0;
    else if (name === 'Progress') {
      received += Number(event.data?.chunkLength) || 0;
      if (total > 0) onPercent(Math.round((received / total) * 100));
    } else if (name === 'Finished') onPercent(100);
  };
}
