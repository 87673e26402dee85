# shellcheck shell=bash
# The volumes bench/run-folders times, made once in the work folder and kept:
# KIND.img holds a folder "big" of 100,000 empty files (FAT32: 65,000 with
# short names, the most one FAT folder holds) and 1,000 folders of 100 files
# each; KIND-save.img holds a tree of 20,000 files (19,997 of up to 16 KiB and
# three of 100 MiB). ext is made by mke2fs -d, NTFS filled through ntfs-3g,
# exFAT through exfat-fuse on a loop device (root), FAT32 by mcopy.

# tree/ (the big folder and the spread) and save/ (the tree to save), made once.
make_trees() {
  local big=$1
  if [ ! -d "tree-$big" ]; then
    rm -rf "tree-$big.tmp" && mkdir -p "tree-$big.tmp/big"
    if [ "$big" = short ]; then
      (cd "tree-$big.tmp/big" && seq -f 'F%07g.TXT' 1 65000 | xargs touch)
    else
      (cd "tree-$big.tmp/big" && seq -f 'file_%06g.txt' 1 100000 | xargs touch)
    fi
    for d in $(seq -w 1 1000); do
      mkdir -p "tree-$big.tmp/spread/d$d"
      (cd "tree-$big.tmp/spread/d$d" && seq -f "f${d}_%03g.dat" 1 100 | xargs touch)
    done
    mv "tree-$big.tmp" "tree-$big"
  fi
  if [ ! -d save ]; then
    rm -rf save.tmp && mkdir save.tmp
    python3 - save.tmp <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(20000)
n = 0
for d in range(200):
    folder = os.path.join(root, "d%03d" % d)
    os.mkdir(folder)
    for f in range(100 if d < 199 else 97):
        with open(os.path.join(folder, "file %05d.bin" % n), "wb") as out:
            out.write(rng.randbytes(rng.randrange(0, 16385)))
        n += 1
os.mkdir(os.path.join(root, "big"))
for b in range(3):
    with open(os.path.join(root, "big", "big%d.bin" % b), "wb") as out:
        for _ in range(100):
            out.write(rng.randbytes(1 << 20))
PY
    mv save.tmp save
  fi
}

# Copies the folder $2's content into the mounted volume $1, then unmounts it.
fill_and_unmount() {
  cp -r "$2"/. "$1"/
  sync
  fusermount -u "$1" 2>/dev/null || umount "$1"
}

make_ext() {  # IMAGE TREE SIZE
  [ -f "$1" ] && return 0
  mke2fs -q -F -t ext4 -b 4096 -N 250000 -d "$2" "$1.tmp" "$3" && mv "$1.tmp" "$1"
}

make_ntfs() {  # IMAGE TREE SIZE
  [ -f "$1" ] && return 0
  rm -f "$1.tmp" && truncate -s "$3" "$1.tmp"
  mkntfs -q -F -f "$1.tmp"
  mkdir -p mnt-ntfs && ntfs-3g -o big_writes "$1.tmp" mnt-ntfs
  fill_and_unmount mnt-ntfs "$2"
  mv "$1.tmp" "$1"
}

make_exfat() {  # IMAGE TREE SIZE
  [ -f "$1" ] && return 0
  [ "$(id -u)" = 0 ] || { echo "exFAT: skipped, its FUSE mount needs a loop device (root)"; return 1; }
  rm -f "$1.tmp" && truncate -s "$3" "$1.tmp"
  mkfs.exfat "$1.tmp" >/dev/null
  local loop
  loop=$(losetup -f --show "$1.tmp")
  mkdir -p mnt-exfat && mount.exfat-fuse "$loop" mnt-exfat
  fill_and_unmount mnt-exfat "$2"
  losetup -d "$loop"
  mv "$1.tmp" "$1"
}

make_fat32() {  # IMAGE TREE SIZE
  [ -f "$1" ] && return 0
  rm -f "$1.tmp" && truncate -s "$3" "$1.tmp"
  mkfs.fat -F 32 "$1.tmp" >/dev/null
  MTOOLS_SKIP_CHECK=1 mcopy -s -Q -i "$1.tmp" "$2"/* ::/
  mv "$1.tmp" "$1"
}

make_folder_images() {
  make_trees long
  make_trees short
  make_ext ext.img tree-long 2G && make_ext ext-save.img save 1G
  make_ntfs ntfs.img tree-long 2G && make_ntfs ntfs-save.img save 1G
  make_fat32 fat32.img tree-short 2G && make_fat32 fat32-save.img save 1G
  make_exfat exfat.img tree-long 2G && make_exfat exfat-save.img save 1G || true
}
