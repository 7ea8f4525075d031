// Where an image written in the note is loaded from: web and data addresses as written, local
// paths (relative ones against the note's folder) through the application's "app://file/".

/// The address to load `dest` (a Markdown destination) from, or null when it cannot be shown.
export function imageSource(dest, { baseDir = '', home = '' } = {}) {
  let path = dest.trim();
  if (path.startsWith('<') && path.endsWith('>')) path = path.slice(1, -1);
  if (!path) return null;
  if (/^(https:|data:image\/)/i.test(path)) return path;
  if (/^[a-z][a-z0-9+.-]*:/i.test(path)) {
    if (!/^file:/i.test(path)) return null;
    path = path.replace(/^file:(\/\/localhost|\/\/)?/i, '');
  }
  path = path.replace(/[?#].*$/, '');
  try {
    path = decodeURIComponent(path);
  } catch {
    // A stray % is part of the name.
  }
  if (path.startsWith('~/') && home) path = `${home.replace(/\/$/, '')}/${path.slice(2)}`;
  else if (!path.startsWith('/')) {
    if (!baseDir) return null;
    path = `${baseDir.replace(/\/$/, '')}/${path}`;
  }
  return `app://file${normalise(path).split('/').map(encodeURIComponent).join('/')}`;
}

function normalise(path) {
  const out = [];
  for (const part of path.split('/')) {
    if (part === '' || part === '.') continue;
    if (part === '..') out.pop();
    else out.push(part);
  }
  return `/${out.join('/')}`;
}
