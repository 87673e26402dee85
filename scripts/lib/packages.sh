# shellcheck shell=bash
# Installs the Debian packages a step needs when their commands are missing.
# Without root (or apt-get) it says what is missing and goes on; the tests
# that need a missing tool skip themselves and say why.

declare -A GLIM2_PACKAGE_OF=(
  [cmake]=cmake [ninja]=ninja-build [g++]=g++ [clang++]=clang
  [tmux]=tmux [mkfs.fat]=dosfstools [fsck.fat]=dosfstools [mcopy]=mtools
  [sfdisk]=fdisk [mkntfs]=ntfs-3g [fsstat]=sleuthkit [iconv]=libc-bin
  [rg]=ripgrep [python3]=python3 [losetup]=mount [mkfs.ext4]=e2fsprogs
  [nbdkit]=nbdkit [nbdfuse]=libnbd-bin [fusermount3]=fuse3
  [mkfs.exfat]=exfatprogs [dump.exfat]=exfatprogs [mount.exfat-fuse]=exfat-fuse
  [sgdisk]=gdisk [icat]=sleuthkit [fls]=sleuthkit [istat]=sleuthkit [mdel]=mtools
  [pkg-config]=pkg-config [qemu-img]=qemu-utils [qemu-nbd]=qemu-utils [nbdcopy]=libnbd-bin
  [taskset]=util-linux [perl]=perl-base [filefrag]=e2fsprogs [fallocate]=util-linux
  [dpkg-shlibdeps]=dpkg-dev [fuse2fs]=fuse2fs [ntfs-3g]=ntfs-3g [clang-format-14]=clang-format-14
  [mkfs.xfs]=xfsprogs [xfs_db]=xfsprogs [xfs_io]=xfsprogs
  [blkid]=util-linux [mkswap]=util-linux [truncate]=coreutils [mkfs.vfat]=dosfstools [mkfs.ext2]=e2fsprogs
  [mkfs.ext3]=e2fsprogs [mkfs.btrfs]=btrfs-progs [pvcreate]=lvm2 [pvremove]=lvm2
  [cryptsetup]=cryptsetup-bin [mdadm]=mdadm [xorriso]=xorriso [genisoimage]=genisoimage [mkudffs]=udftools
  [mkfs.f2fs]=f2fs-tools [mksquashfs]=squashfs-tools [tsk_recover]=sleuthkit [debugfs]=e2fsprogs [bc]=bc
  [msgfmt]=gettext
)
GLIM2_BUILD_COMMANDS=(cmake ninja g++ pkg-config)
GLIM2_TEST_COMMANDS=(tmux mkfs.fat fsck.fat mcopy sfdisk mkntfs fsstat iconv python3 losetup mkfs.ext4 nbdkit nbdfuse fusermount3
  mkfs.exfat dump.exfat mount.exfat-fuse qemu-img qemu-nbd)
# The English catalog's check.
GLIM2_TEST_COMMANDS+=(msgfmt)
GLIM2_TEST_COMMANDS+=(sgdisk dpkg-shlibdeps filefrag fallocate fuse2fs ntfs-3g clang-format-14 mkfs.xfs xfs_db xfs_io)
# What a partition holds, against blkid: each kind made by its own tool.
GLIM2_TEST_COMMANDS+=(blkid mkswap truncate mkfs.vfat mkfs.ext2 mkfs.ext3 mkfs.btrfs pvcreate pvremove cryptsetup
  mdadm xorriso genisoimage mkudffs mkfs.f2fs mksquashfs)
# What scripts/make-sample-disk runs (the demo's disk and the tests' fixture).
GLIM2_SAMPLE_COMMANDS=(sfdisk mkfs.fat mkntfs mcopy iconv)
GLIM2_BENCH_COMMANDS=(rg nbdkit nbdcopy iconv tmux taskset perl losetup sfdisk mkfs.fat mcopy mkfs.exfat
  mount.exfat-fuse qemu-img qemu-nbd)
# bench/run-file-save: the tools it is timed against, and the image it makes.
GLIM2_BENCH_COMMANDS+=(icat fls istat mdel python3)
# bench/run-folders: the volumes it fills and the tools it is timed against.
GLIM2_BENCH_COMMANDS+=(mkfs.ext4 debugfs mkntfs ntfs-3g tsk_recover bc)
GLIM2_FUZZ_COMMANDS=(clang++)

ensure_packages() {
  local wanted=() missing=() group cmd
  for group in "$@"; do
    case $group in
      build) wanted+=("${GLIM2_BUILD_COMMANDS[@]}") ;;
      test) wanted+=("${GLIM2_TEST_COMMANDS[@]}" "${GLIM2_SAMPLE_COMMANDS[@]}" "${GLIM2_FUZZ_COMMANDS[@]}") ;;
      sample) wanted+=("${GLIM2_SAMPLE_COMMANDS[@]}") ;;
      bench) wanted+=("${GLIM2_BENCH_COMMANDS[@]}") ;;
      fuzz) wanted+=("${GLIM2_FUZZ_COMMANDS[@]}") ;;
    esac
  done
  for cmd in "${wanted[@]}"; do
    command -v "$cmd" >/dev/null 2>&1 || missing+=("${GLIM2_PACKAGE_OF[$cmd]}")
  done
  # GoogleTest has no command to look for.
  if [[ " $* " == *" build "* ]] && [ ! -d /usr/include/gtest ]; then missing+=(libgtest-dev libgmock-dev); fi
  # Images and remote drives are reached through libnbd, found with pkg-config.
  if [[ " $* " == *" build "* ]] && ! pkg-config --exists libnbd 2>/dev/null; then missing+=(libnbd-dev); fi
  if [[ " $* " == *" bench "* ]] && [ ! -d /usr/include/benchmark ]; then missing+=(libbenchmark-dev); fi
  if [[ " $* " == *" fuzz "* || " $* " == *" test "* ]] && ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
    missing+=(libclang-rt-dev)
  fi
  [ ${#missing[@]} -eq 0 ] && return 0
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then sudo=(sudo -n); else
      echo "glim2: cannot install ${missing[*]} (not root); tests that need them are skipped" >&2
      return 0
    fi
  fi
  echo "glim2: installing ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
