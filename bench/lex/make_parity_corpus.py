#!/usr/bin/env python3
"""make_parity_corpus.py DIR NPM_DIR [BYTES]: gathers real files no one here
wrote for the lexing parity benchmark: for every language at least BYTES
(default 1,050,000) of whole files of at most 1 MB from this machine (the system's headers,
the Python standard library, shell scripts from /usr/bin, documentation) and
from the npm packages installed in NPM_DIR (JavaScript, CSS, READMEs, TOML),
plus diffs between two versions of such packages. Writes DIR/LANGUAGE.files,
one path a line, and the diffs under DIR/diff/. Files that are not UTF-8 or
hold CR or NUL are left out (both tokenizers read LF lines). Sources are taken
in turn, each in path order, so the same machine gives the same files."""
import glob
import os
import subprocess
import sys

DIR, NPM = sys.argv[1], sys.argv[2]
TARGET = int(sys.argv[3]) if len(sys.argv) > 3 else 1_050_000
MOD = os.path.join(NPM, 'node_modules')


def files(*patterns):
    found = set()
    for pattern in patterns:
        found.update(p for p in glob.glob(pattern, recursive=True) if os.path.isfile(p) and not os.path.islink(p))
    return sorted(found)


def found(root, *names):
    """Files under root with one of the name patterns (find is faster than a recursive glob)."""
    expression = []
    for name in names:
        expression += (['-o'] if expression else []) + ['-name', name]
    result = subprocess.run(['find', root, '-xdev', '-type', 'f', '('] + expression + [')'],
                            capture_output=True, text=True, check=False)
    return sorted(result.stdout.split('\n')[:-1])


def npm(*paths):
    return [os.path.join(MOD, p) for p in paths]


def shell_scripts():
    out = []
    for path in files('/usr/bin/*', '/usr/sbin/*', '/etc/init.d/*'):
        with open(path, 'rb') as f:
            first = f.readline(200)
        if first.startswith(b'#!') and any(first.rstrip().endswith(s) for s in (b'/sh', b'/bash', b'/dash', b' sh', b' bash')):
            out.append(path)
    return out


def extensionless(folder):
    return [p for p in files(folder + '/*') if '.' not in os.path.basename(p)]


def diffs():
    """Unified diffs between the two versions of a package the npm folder holds,
    one file per changed file of the package."""
    out_dir = os.path.join(DIR, 'diff')
    os.makedirs(out_dir, exist_ok=True)
    out = []
    for old, new in (('jquery-old', 'jquery'), ('bootstrap-old', 'bootstrap'), ('moment-old', 'moment')):
        result = subprocess.run(['diff', '-ru', old, new], cwd=MOD, capture_output=True, check=False)
        for n, part in enumerate(result.stdout.split(b'\ndiff ')):
            target = os.path.join(out_dir, f'{new}-{n:04d}.diff')
            with open(target, 'wb') as f:
                f.write(part if n == 0 else b'diff ' + part)
            out.append(target)
    return out


SOURCES = {
    'c': lambda: [files('/usr/share/doc/*/examples/**/*.c', '/usr/include/X11/Xtrans/*.c'),
                  files('/usr/include/*.h'), files('/usr/include/linux/*.h')],
    'cpp': lambda: [files('/usr/include/c++/12/bits/*.h'), extensionless('/usr/include/c++/12'),
                    files('/usr/include/c++/12/ext/*.h')],
    'python': lambda: [files('/usr/lib/python3.11/*.py'), files('/usr/lib/python3.11/*/*.py')],
    'javascript': lambda: [npm('jquery/dist/jquery.js', 'underscore/underscore.js', 'lodash/lodash.js',
                               'moment/moment.js', 'bootstrap/dist/js/bootstrap.js'),
                           files('/usr/lib/node_modules/npm/lib/**/*.js')],
    'json': lambda: [files(MOD + '/**/*.json'), files('/usr/lib/node_modules/npm/node_modules/**/*.json'),
                     found('/usr/share', '*.json')],
    'markdown': lambda: [files(MOD + '/*/README.md', MOD + '/@*/*/README.md',
                               '/usr/lib/node_modules/npm/node_modules/*/README.md'),
                         files('/usr/share/doc/nodejs/api/*.md'), files('/usr/share/doc/nodejs/changelogs/*.md')],
    'html': lambda: [found('/usr/share/doc', '*.html')],
    'xml': lambda: [files('/usr/share/mime/packages/*.xml'), found('/usr/share/xml', '*.xml'),
                    found('/usr/share/icons', '*.svg')],
    'css': lambda: [npm('bootstrap/dist/css/bootstrap.css', 'bulma/css/bulma.css',
                        '@fortawesome/fontawesome-free/css/all.css', 'animate.css/animate.css',
                        'normalize.css/normalize.css', 'bootstrap/dist/css/bootstrap-grid.css',
                        'bootstrap/dist/css/bootstrap-utilities.css'),
                    found('/usr/share', '*.css')],
    'shell': lambda: [shell_scripts(), found('/usr/share', '*.sh')],
    'diff': lambda: [diffs()],
    'ini': lambda: [files('/lib/systemd/system/*.service', '/lib/systemd/system/*.socket',
                          '/lib/systemd/system/*.timer', '/usr/lib/systemd/user/*'),
                    files('/usr/share/applications/*.desktop', '/etc/xdg/autostart/*.desktop', '/etc/systemd/*.conf'),
                    found('/usr/lib/google-cloud-sdk', '*.ini', 'setup.cfg', '*.properties')
                    + found('/usr/share/doc', '*.ini') + found('/usr/lib/llvm-14', '*.ini'),
                    found('/usr/lib/jvm', '*.properties')],
    'yaml': lambda: [found('/usr/lib/google-cloud-sdk/lib/googlecloudsdk', '*.yaml')],
    'toml': lambda: [files(MOD + '/**/*.toml'),
                     found('/usr/lib/google-cloud-sdk', '*.toml') + found('/usr/lib/node_modules', '*.toml')],
}


def readable(path):
    try:
        with open(path, 'rb') as f:
            data = f.read()
        data.decode('utf-8')
    except (OSError, UnicodeDecodeError):
        return 0
    fits = data and len(data) <= 1_000_000 and b'\r' not in data and b'\0' not in data
    return len(data) if fits else 0


def main():
    os.makedirs(DIR, exist_ok=True)
    for language, sources in SOURCES.items():
        groups = [list(g) for g in sources()]
        chosen, total = [], 0
        while total < TARGET and any(groups):
            for group in groups:
                while group and total < TARGET:
                    path = group.pop(0)
                    size = readable(path)
                    if size:
                        chosen.append(path)
                        total += size
                        break
        with open(os.path.join(DIR, f'{language}.files'), 'w') as f:
            f.write(''.join(p + '\n' for p in chosen))
        print(f'{language} {len(chosen)} files {total} bytes', file=sys.stderr)


main()
