# What a screen reader reads of the labour editor, through the AT-SPI bus:
# its lines by name, a cell's text and column heading, and the current cell
# moving with the arrow keys (atspi_walk.sh runs it).
import os, subprocess, sys, time
import gi
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi

def find(a, pred, depth=0):
    if depth > 14: return None
    if pred(a): return a
    for i in range(a.get_child_count()):
        hit = find(a.get_child_at_index(i), pred, depth + 1)
        if hit: return hit

def until(get, ok, seconds=30):
    # A loaded machine may take seconds to show a window or move a cell.
    end = time.time() + seconds
    while True:
        try:
            got = get()
        except Exception:
            got = None
        if ok(got) or time.time() > end: return got
        time.sleep(0.2)

def current(t):
    cell = find(t, lambda x: x.get_role_name() == 'table cell' and
                x.get_state_set().contains(Atspi.StateType.FOCUSED))
    i = cell.get_index_in_parent()
    return Atspi.Table.get_row_at_index(t, i), Atspi.Table.get_column_at_index(t, i)

t = until(lambda: find(Atspi.get_desktop(0), lambda x: x.get_role_name() == 'table' and
           x.get_name() == 'Selected Labour Items' and
           x.get_state_set().contains(Atspi.StateType.SHOWING)), bool)
assert t, 'no table named Selected Labour Items'
assert Atspi.Table.get_accessible_at(t, 0, 1).get_name() == 'FRONT BUMPER BAR'
assert Atspi.Table.get_column_header(t, 1).get_name() == 'Description'
if until(lambda: current(t), lambda c: c == (0, 1), 10) != (0, 1):
    subprocess.run(['xdotool', 'key', 'alt+e'], check=True)  # the first was lost
assert until(lambda: current(t), lambda c: c == (0, 1)) == (0, 1), current(t)
subprocess.run(['xdotool', 'key', 'Right'], check=True)
assert until(lambda: current(t), lambda c: c == (0, 2)) == (0, 2) and Atspi.Table.get_column_header(t, 2).get_name() == 'R&R', current(t)
subprocess.run(['xdotool', 'key', 'Down'], check=True)
assert until(lambda: current(t), lambda c: c == (1, 2)) == (1, 2), current(t)

# The vehicle diagram: its panels by name, and the one Tab reaches focused.
def key(*keys, window=None):
    if window: subprocess.run(['xdotool', 'windowfocus', window]); time.sleep(0.5)
    subprocess.run(['xdotool', 'key', *keys], check=True)
def shown(name):
    return subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', name],
                          capture_output=True, text=True).stdout.split()
key('alt+c')
assert until(lambda: not t.get_state_set().contains(Atspi.StateType.SHOWING), bool), 'not closed'
for _ in range(5):  # a key sent as a window takes the focus is lost
    if not shown('^Parts'): key('alt+p', window=os.environ['HOST'])
    if not until(lambda: shown('^Parts'), bool, 10): continue
    key('Tab', 'space', window=shown('^Parts')[0])  # the search box's Search: the diagram
    if until(lambda: shown('^Search Parts'), bool, 20): break
panel = lambda name: until(lambda: find(Atspi.get_desktop(0), lambda x: x.get_role_name() ==
    'push button' and x.get_name() == name and x.get_state_set().contains(
    Atspi.StateType.SHOWING)), bool)
assert panel('Bonnet'), 'no panel named Bonnet'
key('Tab')
assert until(lambda: panel('Front bumper').get_state_set().contains(Atspi.StateType.FOCUSED),
             bool), 'Tab reached no panel'
print('atspi_walk: the labour lines read by name, cell, heading and current cell; the diagram '
      'by its panels')
